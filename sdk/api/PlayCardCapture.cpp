// The play card's captured-stream and preview-window operations, all under the
// general section.
#include "sdk/api/SdkApi.h"

// The section is held until the engine returns. The media calls of this class that take the same
// section therefore cannot overlap a preview change on the same object. The index is passed on
// unchecked.
uint32_t CPlayCardSdkApi::EnableVideoPreviewWindow(uint32_t index) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->EnableVideoPreviewWindow(index);
}

uint32_t CPlayCardSdkApi::DisableVideoPreviewWindow(uint32_t index) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->DisableVideoPreviewWindow(index);
}

// The position is signed, unlike the DVE windows below, so a window may be asked to start at x =
// -100. Position and size reach the engine in one call, so no other locked call can come between
// moving and resizing.
uint32_t CPlayCardSdkApi::VideoPreviewWindowSet(uint32_t index, QnWindow window, int32_t x, int32_t y, int32_t width,
                                                int32_t height) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->VideoPreviewWindowSet(index, window, x, y, width, height);
}

// There is no index here, unlike the preview calls above, so at this level the margins cannot be
// chosen for one preview window alone.
uint32_t CPlayCardSdkApi::EnableShowSafeMargins() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->EnableShowSafeMargins();
}

uint32_t CPlayCardSdkApi::DisableShowSafeMargins() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->DisableShowSafeMargins();
}

// Nothing here remembers whether playback is already enabled. A repeated enable, or a disable
// without one, goes to the engine like the first, and its return value is the only sign of the
// outcome.
uint32_t CPlayCardSdkApi::EnableCapturedStreamPlayback() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->EnableCapturedStreamPlayback();
}

uint32_t CPlayCardSdkApi::DisableCapturedStreamPlayback() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->DisableCapturedStreamPlayback();
}

uint32_t CPlayCardSdkApi::CapturedStreamEnablePlaybackDve() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamEnablePlaybackDve();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisablePlaybackDve() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamDisablePlaybackDve();
}

// The coordinates are unsigned, so a caller's -1 would arrive as 4294967295. Destination and
// source are set by separate calls, each with its own hold of the section, so another thread's
// call can run between the two.
uint32_t CPlayCardSdkApi::CapturedStreamSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetDveDestWindow(x, y, width, height);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetDveSourceWindow(x, y, width, height);
}

uint32_t CPlayCardSdkApi::CapturedStreamEnableDelay() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamEnableDelay();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisableDelay() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamDisableDelay();
}

// The two parts are handed over as given, with no carry from frames into seconds: 1 second and 30
// frames arrives as 1 and 30.
uint32_t CPlayCardSdkApi::CapturedStreamSetDelayTime(uint32_t seconds, uint32_t frames) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetDelayTime(seconds, frames);
}

// The volume is not clamped here. The spelling "Volumn" is part of the method names on both this
// class and the engine, so it has to be changed in both or in neither.
uint32_t CPlayCardSdkApi::CapturedStreamSetAudioVolumn(uint32_t volume) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetBaseAudioVolumn(uint32_t volume) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetBaseAudioVolumn(volume);
}

// This reads the base level, which has its own setter above. The level is written through the
// pointer, and the return value is the engine's result.
uint32_t CPlayCardSdkApi::CapturedStreamGetBaseAudioVolumn(uint32_t* volume) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamGetBaseAudioVolumn(volume);
}

// The mode is a plain number at this level; nothing here limits it to known values.
uint32_t CPlayCardSdkApi::CapturedStreamSetAudioChannel(uint32_t mode) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetAudioChannel(mode);
}

uint32_t CPlayCardSdkApi::CapturedStreamEnableAudioMute() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamEnableAudioMute();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisableAudioMute() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamDisableAudioMute();
}

// Switched separately from the volume setters: this call passes no level, and those do not pass
// the switch.
uint32_t CPlayCardSdkApi::CapturedStreamEnableAudioVolumnAutoAdjust() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamEnableAudioVolumnAutoAdjust();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisableAudioVolumnAutoAdjust() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamDisableAudioVolumnAutoAdjust();
}

// Display, mode and window travel together in one engine call, so a caller must supply all three
// even to change one.
uint32_t CPlayCardSdkApi::CapturedStreamSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetVolumnShowBarMode(display, mode, window);
}

// The count goes through unchecked, zero included. Video and audio buffer numbers have separate
// calls, so changing both takes two holds of the section.
uint32_t CPlayCardSdkApi::CapturedStreamSetVideoBufferNumber(uint32_t count) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetVideoBufferNumber(count);
}

uint32_t CPlayCardSdkApi::CapturedStreamGetVideoBufferNumber(uint32_t* count) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamGetVideoBufferNumber(count);
}

uint32_t CPlayCardSdkApi::CapturedStreamSetAudioBufferNumber(uint32_t count) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetAudioBufferNumber(count);
}

uint32_t CPlayCardSdkApi::CapturedStreamGetAudioBufferNumber(uint32_t* count) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamGetAudioBufferNumber(count);
}

// Only a bare pointer is passed, with no element count. The caller must supply as many values as
// the engine reads, since this layer cannot check the length.
uint32_t CPlayCardSdkApi::CapturedStreamSetVideoMattingParam(const uint32_t* values) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetVideoMattingParam(values);
}

// Parameters and switch are separate calls, and no order between them is enforced here.
uint32_t CPlayCardSdkApi::CapturedStreamEnableVideoMatting() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamEnableVideoMatting();
}

uint32_t CPlayCardSdkApi::CapturedStreamDisableVideoMatting() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamDisableVideoMatting();
}

// Keying takes floats where matting takes unsigned integers, so the two arrays are not
// interchangeable. Here too no length is passed.
uint32_t CPlayCardSdkApi::CapturedStreamSetVideoKeyingParam(const float* values) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamSetVideoKeyingParam(values);
}

// Both values come from one engine call under one hold of the section. The setter above takes a
// single volume, so this is not its mirror image.
uint32_t CPlayCardSdkApi::CapturedStreamGetAudioVolumn(uint32_t* first, uint32_t* second) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CapturedStreamGetAudioVolumn(first, second);
}
