// Operations whose work is written by later parts of the engine: until then
// they fail cleanly (return 0) and touch nothing.
#include "sdk/engine/MainFunc.h"

// ---------------------------------------------------------------- playout

uint32_t CPlayCardMainFunc::MediaSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
uint32_t CPlayCardMainFunc::RecorderOpen(uint32_t, uint32_t, uint32_t, const wchar_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderStart(uint32_t, uint32_t, uint32_t, const wchar_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderStop(uint32_t, uint32_t, uint32_t, const wchar_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderGetOneAudioFrame(uint32_t, MediaFrame*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::RecorderGetOneVideoFrame(uint32_t, MediaFrame*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::RecorderWriteOneAudioFrame(uint32_t, MediaFrame*, int64_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::RecorderWriteOneVideoFrame(uint32_t, MediaFrame*, int64_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::EnableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::DisableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoPreviewWindowSet(uint32_t, QnWindow, int32_t, int32_t, int32_t, int32_t) { return 0; }
uint32_t CPlayCardMainFunc::EnableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::DisableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
