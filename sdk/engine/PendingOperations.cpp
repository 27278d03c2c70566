// Operations whose work is written by later parts of the engine: until then
// they fail cleanly (return 0) and touch nothing.
#include "sdk/engine/MainFunc.h"

// ---------------------------------------------------------------- playout

uint32_t CPlayCardMainFunc::MediaSetBaseAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaGetBaseAudioVolumn(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableAudioMute() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableAudioMute() { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableAudioVolumnAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableAudioVolumnAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::MediaSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
uint32_t CPlayCardMainFunc::MediaGetAudioPlaybackVolumn(uint32_t*, uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderOpen(uint32_t, uint32_t, uint32_t, const wchar_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderStart(uint32_t, uint32_t, uint32_t, const wchar_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderStop(uint32_t, uint32_t, uint32_t, const wchar_t*) { return 0; }
uint32_t CPlayCardMainFunc::RecorderGetOneAudioFrame(uint32_t, MediaFrame*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::RecorderGetOneVideoFrame(uint32_t, MediaFrame*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::RecorderWriteOneVideoFrame(uint32_t, MediaFrame*, int64_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::EnableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::DisableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoPreviewWindowSet(uint32_t, QnWindow, int32_t, int32_t, int32_t, int32_t) { return 0; }
uint32_t CPlayCardMainFunc::EnableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::DisableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::EnableCapturedStreamPlayback() { return 0; }
uint32_t CPlayCardMainFunc::DisableCapturedStreamPlayback() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnablePlaybackDve() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisablePlaybackDve() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetDveDestWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetDveSourceWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnableDelay() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisableDelay() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetDelayTime(uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetBaseAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamGetBaseAudioVolumn(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetAudioChannel(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnableAudioMute() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisableAudioMute() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnableAudioVolumnAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisableAudioVolumnAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVideoBufferNumber(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamGetVideoBufferNumber(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetAudioBufferNumber(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamGetAudioBufferNumber(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVideoMattingParam(const uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamEnableVideoMatting() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamDisableVideoMatting() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVideoKeyingParam(const float*) { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamGetAudioVolumn(uint32_t*, uint32_t*) { return 0; }

uint32_t CPlayCardMainFunc::SetAudioPlayBackMode(uint32_t, uint32_t) { return 0; }
