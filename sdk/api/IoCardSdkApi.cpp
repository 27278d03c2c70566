// The I/O card's API layer: capture and playback channels, the channel frame
// reads and writes (without a section), the card time under the general section
// and the card clock under the clock section.
#include "sdk/api/SdkApi.h"

#include "sdk/hardware/BoardSupport.h"

// The same engine and board pointers go to the base class and are kept here. The methods below
// dereference ioEngine_ and ioBoard_ with no null test, so both objects must exist before the
// first call and outlive this one.
CIoCardSdkApi::CIoCardSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board)
    : CSdkApi(engine, board), ioEngine_(engine), ioBoard_(board) {}

// The lock is a local object, so it is let go only after the engine's result has been worked out.
// A start and a stop from two threads therefore run one after the other, whatever their channels.
// The channel number is not checked here, and the engine's result goes back unchanged.
uint32_t CIoCardSdkApi::StartAudioCapture(uint32_t channel) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->StartAudioCapture(channel);
}
uint32_t CIoCardSdkApi::StopAudioCapture(uint32_t channel) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->StopAudioCapture(channel);
}
uint32_t CIoCardSdkApi::StartVideoCapture(uint32_t channel) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->StartVideoCapture(channel);
}
uint32_t CIoCardSdkApi::StopVideoCapture(uint32_t channel) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->StopVideoCapture(channel);
}
// This goes to the board object, not the engine, yet under the same section as the capture calls,
// so it cannot overlap them or its Clear counterpart.
uint32_t CIoCardSdkApi::SetChannel0ControlBit4(uint32_t channel) {
    qn::os::ScopedLock lock(generalSection_);
    return ioBoard_->SetChannel0ControlBit4(channel);
}
uint32_t CIoCardSdkApi::ClearChannel0ControlBit4(uint32_t channel) {
    qn::os::ScopedLock lock(generalSection_);
    return ioBoard_->ClearChannel0ControlBit4(channel);
}
uint32_t CIoCardSdkApi::PulseAudioPlaybackRequest(uint32_t channel) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->PulseAudioPlaybackRequest(channel);
}
uint32_t CIoCardSdkApi::PulseVideoPlaybackRequest(uint32_t channel) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->PulseVideoPlaybackRequest(channel);
}
// The status comes back through the pointer, while the return value is the engine's own result for
// the call. The two must not be mixed up.
uint32_t CIoCardSdkApi::GetAudioCaptureStatus(uint32_t channel, uint32_t* status) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->GetAudioCaptureState(channel, status);
}
uint32_t CIoCardSdkApi::GetAudioPlaybackStatus(uint32_t channel, uint32_t* status) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->GetAudioPlaybackState(channel, status);
}
// What the API calls a buffer mode is the engine's conversion setting. The mode value is forwarded
// without a range check.
uint32_t CIoCardSdkApi::SetVideoCaptureBufferMode(uint32_t channel, uint32_t mode) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->SetVideoCaptureConversion(channel, mode);
}
uint32_t CIoCardSdkApi::SetVideoPlaybackBufferMode(uint32_t channel, uint32_t mode) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->SetVideoPlaybackConversion(channel, mode);
}
uint32_t CIoCardSdkApi::GetVideoCaptureStatus(uint32_t channel, uint32_t* status) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->GetVideoCaptureState(channel, status);
}
uint32_t CIoCardSdkApi::GetVideoPlaybackStatus(uint32_t channel, uint32_t* status) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->GetVideoPlaybackState(channel, status);
}
// No section is taken, so a frame transfer neither waits for the control calls above nor holds
// them up. This layer gives no ordering between transfers either; callers that share a channel
// must arrange it themselves. No size travels with the frame pointer, so the buffer has to be
// large enough for a whole frame.
uint32_t CIoCardSdkApi::VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) {
    return ioEngine_->VideoCaptureReadOneFrame(channel, time, frame);
}
// The Ex forms map to the engine's 32-bit calls. Their time is an unsigned 32-bit value, so it can
// be at most 4294967295, where the plain forms carry a signed 64-bit one.
uint32_t CIoCardSdkApi::VideoCaptureReadOneFrameEx(uint32_t channel, uint32_t* time, void* frame) {
    return ioEngine_->VideoCaptureReadOneFrame32(channel, time, frame);
}
// On playback the time is an input passed by value; on capture it is an output written through a
// pointer.
uint32_t CIoCardSdkApi::VideoPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame) {
    return ioEngine_->VideoPlaybackWriteOneFrame(channel, time, frame);
}
uint32_t CIoCardSdkApi::VideoPlaybackWriteOneFrameEx(uint32_t channel, uint32_t time, void* frame) {
    return ioEngine_->VideoPlaybackWriteOneFrame32(channel, time, frame);
}
uint32_t CIoCardSdkApi::AudioCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) {
    return ioEngine_->AudioCaptureReadOneFrame(channel, time, frame);
}
uint32_t CIoCardSdkApi::AudioCaptureReadOneFrameEx(uint32_t channel, uint32_t* time, void* frame) {
    return ioEngine_->AudioCaptureReadOneFrame32(channel, time, frame);
}
uint32_t CIoCardSdkApi::AudioPlaybackWriteOneFrame(uint32_t channel, int64_t time, void* frame) {
    return ioEngine_->AudioPlaybackWriteOneFrame(channel, time, frame);
}
uint32_t CIoCardSdkApi::AudioPlaybackWriteOneFrameEx(uint32_t channel, uint32_t time, void* frame) {
    return ioEngine_->AudioPlaybackWriteOneFrame32(channel, time, frame);
}
// Unlike the frame transfers, this query takes the general section, so it waits while a control
// call is running.
uint32_t CIoCardSdkApi::GetCardTime(uint32_t channel, int64_t* time) {
    qn::os::ScopedLock lock(generalSection_);
    return ioEngine_->GetCardTime(channel, time);
}
// The clock has its own section so that reading it does not wait behind a long call made under the
// general section.
uint32_t CIoCardSdkApi::GetDirectShowTimer(uint64_t* time) {
    qn::os::ScopedLock lock(clockSection_);
    // The board call wants a signed pointer. Both types are 64 bits wide and the bits are not
    // converted, so a stored -1 would read as 18446744073709551615 to the caller.
    return ioBoard_->GetDirectShowTimer(reinterpret_cast<int64_t*>(time));
}
uint32_t CIoCardSdkApi::GetLatchedCounterLow(uint32_t* value) {
    qn::os::ScopedLock lock(clockSection_);
    return ioBoard_->GetLatchedCounterLow(value);
}
// The value pointer is not used, so the caller's variable keeps its old contents and must not be
// read as a result.
uint32_t CIoCardSdkApi::ReservedOperation(uint32_t* value) {
    qn::os::ScopedLock lock(generalSection_);
    // The board's reserved operation ignores its argument and succeeds.
    return ioBoard_->ReservedOperation(0);
}
