// Operations whose work is written by later parts of the engine: until then
// they fail cleanly (return 0) and touch nothing.
#include "sdk/engine/MainFunc.h"

// ---------------------------------------------------------------- playout

uint32_t CPlayCardMainFunc::InitialEndOfFilePlaybackEvent(const wchar_t*, QnHandle*) { return 0; }
uint32_t CPlayCardMainFunc::CloseEndOfFilePlaybackEvent(QnHandle) { return 0; }

uint32_t CPlayCardMainFunc::GetAnalyzedMediaFileInformation(std::wstring, uint32_t, MediaFileInfoRecord*) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextOpen(std::wstring) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSeek(MediaTimeCode, MediaTimeCode) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextPeek(MediaTimeCode*, MediaTimeCode*) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetRate(double) { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableAutoSwitch() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableAutoSwitch() { return 0; }
uint32_t CPlayCardMainFunc::MediaSwitch() { return 0; }
uint32_t CPlayCardMainFunc::MediaPlay() { return 0; }
uint32_t CPlayCardMainFunc::MediaPause() { return 0; }
uint32_t CPlayCardMainFunc::MediaStop() { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableFirstFramePause() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableFirstFramePause() { return 0; }
uint32_t CPlayCardMainFunc::MediaGetStatus(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextGetStatus(uint32_t*) { return 0; }
uint32_t CPlayCardMainFunc::MediaSeek(MediaTimeCode, MediaTimeCode) { return 0; }
uint32_t CPlayCardMainFunc::MediaPeek(MediaTimeCode*, MediaTimeCode*) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetRate(double) { return 0; }
uint32_t CPlayCardMainFunc::MediaEnablePlaybackDve() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisablePlaybackDve() { return 0; }
uint32_t CPlayCardMainFunc::MediaEnableWindowRatioAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::MediaDisableWindowRatioAutoAdjust() { return 0; }
uint32_t CPlayCardMainFunc::MediaSetBackgroundPicture(const void*) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDveDestWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDveSourceWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDveDestWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDveSourceWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetAudioChannel(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetAudioVolumn(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetAudioChannel(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetContrast(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetBrightness(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetHue(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetSaturation(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetContrast(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetBrightness(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetHue(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetSaturation(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDvdAudioIndex(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDvdSubPictureIndex(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDvdAudioIndex(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDvdSubPictureIndex(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaGetTimeCode(MediaTimeCode*) { return 0; }
uint32_t CPlayCardMainFunc::MediaGetFileInformation(MediaFileInfoRecord*) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextGetFileInformation(MediaFileInfoRecord*) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetMosaicRectangles(MosaicRectangle*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetMosaicRectangles(MosaicRectangle*, uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
uint32_t CPlayCardMainFunc::MediaNextSetDemultiplexerNumber(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::MediaSetDVDSubEnable(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::EnableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::DisableVideoPreviewWindow(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoPreviewWindowSet(uint32_t, QnWindow, int32_t, int32_t, int32_t, int32_t) { return 0; }
uint32_t CPlayCardMainFunc::EnableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::DisableShowSafeMargins() { return 0; }
uint32_t CPlayCardMainFunc::CapturedStreamSetVolumnShowBarMode(uint32_t, uint32_t, QnWindow) { return 0; }
uint32_t CPlayCardMainFunc::SetVideoSourceEx(uint32_t, std::wstring) { return 0; }

uint32_t CPlayCardMainFunc::VideoStreamSetTransformEffect(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoStreamSetTransformMode(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoStreamSetTransformEffectDuration(uint32_t) { return 0; }
uint32_t CPlayCardMainFunc::VideoStreamTriggerTransform() { return 0; }
uint32_t CPlayCardMainFunc::HDMICaptureShowCrossbarProperty() { return 0; }
uint32_t CPlayCardMainFunc::SetPlayBackWriteCardEnable() { return 0; }
uint32_t CPlayCardMainFunc::SetPlayBackWriteCardDisable() { return 0; }
