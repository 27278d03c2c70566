// Operations whose work is written by later parts of the engine: until then
// they fail cleanly (return 0) and touch nothing.
#include "sdk/engine/MainFunc.h"

// ---------------------------------------------------------------- playout

uint32_t CPlayCardMainFunc::MediaSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
uint32_t CPlayCardMainFunc::EnableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::DisableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoPreviewWindowSet(uint32_t, QnWindow, int32_t, int32_t, int32_t, int32_t) { return 0; }
uint32_t CPlayCardMainFunc::EnableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::DisableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
