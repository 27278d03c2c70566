// The play card's output operations: sources, output, overlay and audio
// playback modes, transition effects and the write-card switch, all under the
// general section. The routing operations route the board first and tell the
// engine only when the board accepted the value.
#include "sdk/api/SdkApi.h"

#include <utility>

// The section is held over both steps, so another routing call cannot slip in between the board
// and the engine. The qualified CSdkApi:: call goes straight to the base version with channel 0,
// and a 0 from it ends the call before the engine hears of the source. The engine takes the
// arguments in the opposite order, source first.
uint32_t CPlayCardSdkApi::SetVideoSourceEx(std::wstring deviceName, uint32_t source) {
    qn::os::ScopedLock lock(generalSection_);
    if (!CSdkApi::SetVideoSource(0, source)) return 0;
    return playEngine_->SetVideoSourceEx(source, std::move(deviceName));
}

// A 0 has two sources: the board refused and the engine was not called, or the board accepted and
// the engine itself answered 0. In the second case this layer does not undo the board's route.
uint32_t CPlayCardSdkApi::SetVideoSource(uint32_t source) {
    qn::os::ScopedLock lock(generalSection_);
    if (!CSdkApi::SetVideoSource(0, source)) return 0;
    return playEngine_->SetVideoSource(source);
}

uint32_t CPlayCardSdkApi::SetVideoOutput(uint32_t output) {
    qn::os::ScopedLock lock(generalSection_);
    if (!CSdkApi::SetVideoOutput(0, output)) return 0;
    return playEngine_->SetVideoOutput(output);
}

uint32_t CPlayCardSdkApi::SetVideoOverlayMode(uint32_t mode) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->SetVideoOverlayMode(mode);
}

// This layer makes no board call here, unlike in the video source and output operations, so the
// result is the engine's alone.
uint32_t CPlayCardSdkApi::SetAudioPlayBackMode(uint32_t mode, uint32_t source) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->SetAudioPlayBackMode(mode, source);
}

uint32_t CPlayCardSdkApi::VideoStreamSetTransformEffect(uint32_t effect) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->VideoStreamSetTransformEffect(effect);
}

uint32_t CPlayCardSdkApi::VideoStreamSetTransformMode(uint32_t mode) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->VideoStreamSetTransformMode(mode);
}

uint32_t CPlayCardSdkApi::VideoStreamSetTransformEffectDuration(uint32_t duration) {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->VideoStreamSetTransformEffectDuration(duration);
}

// Effect, mode and duration are not passed here; they reach the engine through three separate
// setter calls. The section is released between those calls, so another thread can change a
// setting between a setter and this trigger.
uint32_t CPlayCardSdkApi::VideoStreamTriggerTransform() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->VideoStreamTriggerTransform();
}

uint32_t CPlayCardSdkApi::HDMICaptureShowCrossbarProperty() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->HDMICaptureShowCrossbarProperty();
}

uint32_t CPlayCardSdkApi::SetPlayBackWriteCardEnable() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->SetPlayBackWriteCardEnable();
}

uint32_t CPlayCardSdkApi::SetPlayBackWriteCardDisable() {
    qn::os::ScopedLock lock(generalSection_);
    return playEngine_->SetPlayBackWriteCardDisable();
}
