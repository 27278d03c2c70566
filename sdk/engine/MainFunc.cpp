// The card I/O level of the engine until its channels are written: the
// channel operations fail cleanly (return 0).
#include "sdk/engine/MainFunc.h"
#include "sdk/hardware/BoardSupport.h"

// ---------------------------------------------------------------- CIoCardMainFunc

CIoCardMainFunc::CIoCardMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma)
    : CCardMainFunc(cardIndex, board), m_pIoBoard(board), m_pDmaManager(dma) {}

uint32_t CIoCardMainFunc::Open(uint32_t firstInSystem, uint32_t firstInProcess) {
    return CCardMainFunc::Open(firstInSystem, firstInProcess);
}

uint32_t CIoCardMainFunc::Close(uint32_t lastInSystem, uint32_t lastInProcess) {
    return CCardMainFunc::Close(lastInSystem, lastInProcess);
}

// Nothing to clear until the card I/O level moves frames.
uint32_t CIoCardMainFunc::ClearFrameMemory() { return 1; }
uint32_t CIoCardMainFunc::GetFieldNumber(uint32_t* value) {
    if (value == nullptr || m_pIoBoard == nullptr) return 0;
    return m_pIoBoard->GetFieldStatus(value);
}
uint32_t CIoCardMainFunc::StartAudioCapture(uint32_t) { return 0; }
uint32_t CIoCardMainFunc::StopAudioCapture(uint32_t) { return 0; }
uint32_t CIoCardMainFunc::StopVideoCapture(uint32_t) { return 0; }
uint32_t CIoCardMainFunc::StartVideoCapture(uint32_t) { return 0; }
uint32_t CIoCardMainFunc::PulseAudioPlaybackRequest(uint32_t) { return 0; }
uint32_t CIoCardMainFunc::PulseVideoPlaybackRequest(uint32_t) { return 0; }
uint32_t CIoCardMainFunc::SetVideoCaptureConversion(uint32_t, uint32_t) { return 0; }
uint32_t CIoCardMainFunc::SetVideoPlaybackConversion(uint32_t, uint32_t) { return 0; }
uint32_t CIoCardMainFunc::GetAudioCaptureState(uint32_t, uint32_t*) { return 0; }
uint32_t CIoCardMainFunc::GetAudioPlaybackState(uint32_t, uint32_t*) { return 0; }
uint32_t CIoCardMainFunc::GetVideoCaptureState(uint32_t, uint32_t*) { return 0; }
uint32_t CIoCardMainFunc::GetVideoPlaybackState(uint32_t, uint32_t*) { return 0; }
uint32_t CIoCardMainFunc::VideoCaptureReadOneFrame(uint32_t, int64_t*, void*) { return 0; }
uint32_t CIoCardMainFunc::VideoCaptureReadOneFrame32(uint32_t, uint32_t*, void*) { return 0; }
uint32_t CIoCardMainFunc::VideoPlaybackWriteOneFrame(uint32_t, int64_t, void*) { return 0; }
uint32_t CIoCardMainFunc::VideoPlaybackWriteOneFrame32(uint32_t, uint32_t, void*) { return 0; }
uint32_t CIoCardMainFunc::ReservedChannelOperation(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t CIoCardMainFunc::AudioCaptureReadOneFrame(uint32_t, int64_t*, void*) { return 0; }
uint32_t CIoCardMainFunc::AudioCaptureReadOneFrame32(uint32_t, uint32_t*, void*) { return 0; }
uint32_t CIoCardMainFunc::AudioPlaybackWriteOneFrame(uint32_t, int64_t, void*) { return 0; }
uint32_t CIoCardMainFunc::AudioPlaybackWriteOneFrame32(uint32_t, uint32_t, void*) { return 0; }
uint32_t CIoCardMainFunc::GetCardTime(uint32_t, int64_t*) { return 0; }
uint32_t CIoCardMainFunc::Reserved1() { return 1; }
uint32_t CIoCardMainFunc::Reserved2() { return 1; }
uint32_t CIoCardMainFunc::Reserved3() { return 1; }
uint32_t CIoCardMainFunc::Reserved4() { return 1; }
uint32_t CIoCardMainFunc::Reserved5(uint32_t) { return 1; }
uint32_t CIoCardMainFunc::Reserved6(uint32_t) { return 1; }
