// The play card's media-playback operations: the on-air file (Media...), the
// cued file (MediaNext...), the end-of-file event and the video-play lock.
// All but VideoPlayLock and VideoPlayUnlock run under the general section.
#include "sdk/api/SdkApi.h"

#include <utility>

// The handle comes back through the event pointer, and CloseEndOfFilePlaybackEvent takes such a
// handle by value. This class keeps no copy, so the caller has to hold on to it.
uint32_t CPlayCardSdkApi::InitialEndOfFilePlaybackEvent(const wchar_t* name, QnHandle* event) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->InitialEndOfFilePlaybackEvent(name, event);
}

uint32_t CPlayCardSdkApi::CloseEndOfFilePlaybackEvent(QnHandle event) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->CloseEndOfFilePlaybackEvent(event);
}

// No section is taken here. If the engine had to wait inside this call with the general section
// held, the locked calls of this object would be stuck behind it.
uint32_t CPlayCardSdkApi::VideoPlayLock() { return playEngine_->VideoPlayLock(); }

// Also without the section, so a thread can unlock even while another thread is inside a locked
// call.
uint32_t CPlayCardSdkApi::VideoPlayUnlock() { return playEngine_->VideoPlayUnlock(); }

// No state is kept at this level: the call reaches the engine each time, even when playback is
// already enabled.
uint32_t CPlayCardSdkApi::EnableMediaFilePlayback() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->EnableMediaFilePlayback();
}

uint32_t CPlayCardSdkApi::DisableMediaFilePlayback() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->DisableMediaFilePlayback();
}

// The entry number is passed on as it is; the 0..100 limit in MediaTranslations.h is not applied
// at this level.
uint32_t CPlayCardSdkApi::GetAnalyzedMediaFileInformation(std::wstring path, uint32_t entry,
                                                          GraphFileInformation* info) {
    qn::os::ScopedLock lock(generalSection_);
    // The path is already this method's own copy, so it is moved to spare a second one. It must
    // not be read after this line.
    return playEngine_->GetAnalyzedMediaFileInformation(std::move(path), entry, info);
}

// The path is taken by value and moved on, so a caller that passes a named string keeps it intact.
uint32_t CPlayCardSdkApi::MediaNextOpen(std::wstring path) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextOpen(std::move(path));
}

// Start and stop go over in one call, so another locked call cannot slip in between them. Their
// order is not checked here.
uint32_t CPlayCardSdkApi::MediaNextSeek(MediaTimeCode start, MediaTimeCode stop) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSeek(start, stop);
}

// The counterpart of the seek above, with both ends written through pointers.
uint32_t CPlayCardSdkApi::MediaNextPeek(MediaTimeCode* start, MediaTimeCode* stop) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextPeek(start, stop);
}

// Any double is let through at this level, including zero, negative values and NaN.
uint32_t CPlayCardSdkApi::MediaNextSetRate(double rate) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetRate(rate);
}

uint32_t CPlayCardSdkApi::MediaEnableAutoSwitch() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaEnableAutoSwitch();
}

uint32_t CPlayCardSdkApi::MediaDisableAutoSwitch() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaDisableAutoSwitch();
}

// There is no argument to say what to switch to, so the engine works from state it already holds,
// such as what earlier MediaNext calls have given it.
uint32_t CPlayCardSdkApi::MediaSwitch() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSwitch();
}

// Play, pause and stop are forwarded in whatever order they come. No state is tested here, so the
// engine's return value is what tells whether the request was accepted.
uint32_t CPlayCardSdkApi::MediaPlay() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaPlay();
}

uint32_t CPlayCardSdkApi::MediaPause() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaPause();
}

uint32_t CPlayCardSdkApi::MediaStop() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaStop();
}

// A setting of its own rather than an argument of MediaPlay, so it has to be made in a separate
// call.
uint32_t CPlayCardSdkApi::MediaEnableFirstFramePause() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaEnableFirstFramePause();
}

uint32_t CPlayCardSdkApi::MediaDisableFirstFramePause() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaDisableFirstFramePause();
}

// The state is a snapshot: once the section is released another thread may change it, so a caller
// should not assume it still holds at its next call.
uint32_t CPlayCardSdkApi::MediaGetStatus(uint32_t* state) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaGetStatus(state);
}

uint32_t CPlayCardSdkApi::MediaNextGetStatus(uint32_t* state) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextGetStatus(state);
}

// Same arguments as MediaNextSeek but a different engine call. Picking the wrong one still
// compiles and addresses the other file.
uint32_t CPlayCardSdkApi::MediaSeek(MediaTimeCode start, MediaTimeCode stop) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSeek(start, stop);
}

uint32_t CPlayCardSdkApi::MediaPeek(MediaTimeCode* start, MediaTimeCode* stop) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaPeek(start, stop);
}

// The rate has separate calls for the two files, and setting one here does not forward it to the
// other.
uint32_t CPlayCardSdkApi::MediaSetRate(double rate) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetRate(rate);
}

// The switch and the window rectangles are separate calls, so enabling here passes no geometry.
uint32_t CPlayCardSdkApi::MediaEnablePlaybackDve() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaEnablePlaybackDve();
}

uint32_t CPlayCardSdkApi::MediaDisablePlaybackDve() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaDisablePlaybackDve();
}

uint32_t CPlayCardSdkApi::MediaEnableWindowRatioAutoAdjust() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaEnableWindowRatioAutoAdjust();
}

uint32_t CPlayCardSdkApi::MediaDisableWindowRatioAutoAdjust() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaDisableWindowRatioAutoAdjust();
}

// The picture is an untyped pointer without size or format, so its layout must be what the engine
// expects. No copy is made here; the memory has to stay valid at least until the call returns.
uint32_t CPlayCardSdkApi::MediaSetBackgroundPicture(const void* picture) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetBackgroundPicture(picture);
}

// The order is x, y, width, height, not two corners: a window from column 100 to column 300 has
// width 200.
uint32_t CPlayCardSdkApi::MediaSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetDveDestWindow(x, y, width, height);
}

// Source and destination are set under separate holds of the section, so another call can run
// after one has changed and before the other has.
uint32_t CPlayCardSdkApi::MediaSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetDveSourceWindow(x, y, width, height);
}

// The cued file's windows have their own calls, so nothing set through MediaSetDveDestWindow is
// forwarded for it here.
uint32_t CPlayCardSdkApi::MediaNextSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetDveDestWindow(x, y, width, height);
}

uint32_t CPlayCardSdkApi::MediaNextSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetDveSourceWindow(x, y, width, height);
}

// Volume and base volume are two settings with two setters. Only the base level has a getter that
// matches its setter; MediaGetAudioPlaybackVolumn returns two values instead.
uint32_t CPlayCardSdkApi::MediaSetAudioVolumn(uint32_t volume) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::MediaSetBaseAudioVolumn(uint32_t volume) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetBaseAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::MediaGetBaseAudioVolumn(uint32_t* volume) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaGetBaseAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::MediaSetAudioChannel(uint32_t mode) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetAudioChannel(mode);
}

// For the cued file only volume and channel are covered here; the base level, mute and auto-adjust
// calls have no MediaNext form beside them.
uint32_t CPlayCardSdkApi::MediaNextSetAudioVolumn(uint32_t volume) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetAudioVolumn(volume);
}

uint32_t CPlayCardSdkApi::MediaNextSetAudioChannel(uint32_t mode) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetAudioChannel(mode);
}

uint32_t CPlayCardSdkApi::MediaEnableAudioMute() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaEnableAudioMute();
}

uint32_t CPlayCardSdkApi::MediaDisableAudioMute() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaDisableAudioMute();
}

uint32_t CPlayCardSdkApi::MediaEnableAudioVolumnAutoAdjust() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaEnableAudioVolumnAutoAdjust();
}

uint32_t CPlayCardSdkApi::MediaDisableAudioVolumnAutoAdjust() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaDisableAudioVolumnAutoAdjust();
}

// Contrast, brightness, hue and saturation each take the section on their own. A caller changing
// all four makes four separate steps, and calls from other threads can run in between.
uint32_t CPlayCardSdkApi::MediaSetContrast(uint32_t value) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetContrast(value);
}

uint32_t CPlayCardSdkApi::MediaSetBrightness(uint32_t value) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetBrightness(value);
}

uint32_t CPlayCardSdkApi::MediaSetHue(uint32_t value) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetHue(value);
}

uint32_t CPlayCardSdkApi::MediaSetSaturation(uint32_t value) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetSaturation(value);
}

// The same four settings for the cued file, again one call each and with no range check.
uint32_t CPlayCardSdkApi::MediaNextSetContrast(uint32_t value) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetContrast(value);
}

uint32_t CPlayCardSdkApi::MediaNextSetBrightness(uint32_t value) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetBrightness(value);
}

uint32_t CPlayCardSdkApi::MediaNextSetHue(uint32_t value) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetHue(value);
}

uint32_t CPlayCardSdkApi::MediaNextSetSaturation(uint32_t value) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetSaturation(value);
}

// The index is passed through with no offset added and no comparison with the number of streams.
uint32_t CPlayCardSdkApi::MediaSetDvdAudioIndex(uint32_t index) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetDvdAudioIndex(index);
}

uint32_t CPlayCardSdkApi::MediaSetDvdSubPictureIndex(uint32_t index) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetDvdSubPictureIndex(index);
}

uint32_t CPlayCardSdkApi::MediaNextSetDvdAudioIndex(uint32_t index) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetDvdAudioIndex(index);
}

uint32_t CPlayCardSdkApi::MediaNextSetDvdSubPictureIndex(uint32_t index) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetDvdSubPictureIndex(index);
}

// The fields come back separately, not packed. PackTimeCode in MediaTranslations.h is what turns
// 1, 2, 3, 4 into 0x01020304.
uint32_t CPlayCardSdkApi::MediaGetTimeCode(MediaTimeCode* timeCode) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaGetTimeCode(timeCode);
}

// GraphFileInformation is not the MediaFileInformation that FillFileInformation writes, so the two
// records cannot be swapped.
uint32_t CPlayCardSdkApi::MediaGetFileInformation(GraphFileInformation* info) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaGetFileInformation(info);
}

uint32_t CPlayCardSdkApi::MediaNextGetFileInformation(GraphFileInformation* info) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextGetFileInformation(info);
}

// The count must not exceed the number of rectangles in the array, because the engine has no other
// way to learn its length. The pointer is not const, so a caller should not rely on the array
// staying unchanged.
uint32_t CPlayCardSdkApi::MediaSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetMosaicRectangles(rectangles, count);
}

uint32_t CPlayCardSdkApi::MediaNextSetMosaicRectangles(MosaicRectangle* rectangles, uint32_t count) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetMosaicRectangles(rectangles, count);
}

// The window handle is forwarded as given, along with display and mode, so one call carries the
// whole setting.
uint32_t CPlayCardSdkApi::MediaSetVolumnShowBarMode(uint32_t display, uint32_t mode, QnWindow window) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetVolumnShowBarMode(display, mode, window);
}

// This setting is offered here for the cued file only, so it has to be made before that file goes
// on air.
uint32_t CPlayCardSdkApi::MediaNextSetDemultiplexerNumber(uint32_t number) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaNextSetDemultiplexerNumber(number);
}

// A single call with a flag, where the other switches in this group come as Enable and Disable
// pairs. The flag is not reduced to 0 or 1: a 2 reaches the engine as 2.
uint32_t CPlayCardSdkApi::MediaSetDVDSubEnable(uint32_t flag) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaSetDVDSubEnable(flag);
}

// Both values are filled by one engine call under one hold of the section, so no other locked call
// can come between them.
uint32_t CPlayCardSdkApi::MediaGetAudioPlaybackVolumn(uint32_t* first, uint32_t* second) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->MediaGetAudioPlaybackVolumn(first, second);
}
