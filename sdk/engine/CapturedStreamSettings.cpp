// The captured-stream settings: whether and where the live input is shown, its
// audio settings, the frames of lead, and the keying and matting parameters.
// (The delay line is in CaptureDelayLine.cpp, the base volume and the output
// levels in AudioSettings.cpp.)
#include <cstring>

#include "sdk/engine/MainFunc.h"

namespace {

// Frames of lead a captured frame may be given at most (the ready queue's records).
constexpr uint32_t kMaxCapturedBufferNumber = 8;

// A window of the captured frame (W x H): it must start inside and end within it.
bool FitsCapturedFrame(uint32_t x, uint32_t y, uint32_t width, uint32_t height, FrameSize frame) {
    const auto w = static_cast<uint32_t>(frame.cx);
    const auto h = static_cast<uint32_t>(frame.cy);
    return x < w && y < h && width <= w && height <= h && x + width <= w && y + height <= h;
}

uint32_t SetLead(std::atomic<uint32_t>& lead, uint32_t count) {
    if (count > kMaxCapturedBufferNumber) return 0;
    lead.store(count);
    return 1;
}

uint32_t GetLead(const std::atomic<uint32_t>& lead, uint32_t* count) {
    if (count == nullptr) return 0;
    *count = lead.load();
    return 1;
}

QnRect Rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    return QnRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                  static_cast<int32_t>(y + height)};
}

}  // namespace

uint32_t CPlayCardMainFunc::EnableCapturedStreamPlayback() { return SetUnderState(m_bCapturedStreamPlayback, 1); }
uint32_t CPlayCardMainFunc::DisableCapturedStreamPlayback() { return SetUnderState(m_bCapturedStreamPlayback, 0); }
uint32_t CPlayCardMainFunc::CapturedStreamEnablePlaybackDve() { return SetUnderState(m_bCapturedStreamPlaybackDve, 1); }
uint32_t CPlayCardMainFunc::CapturedStreamDisablePlaybackDve() {
    return SetUnderState(m_bCapturedStreamPlaybackDve, 0);
}

uint32_t CPlayCardMainFunc::CapturedStreamSetDveDestWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(m_csState);
    if (!FitsCapturedFrame(x, y, width, height, m_sizeCaptureSource)) return 0;
    m_rcCapturedDveDest = Rect(x, y, width, height);
    return 1;
}

uint32_t CPlayCardMainFunc::CapturedStreamSetDveSourceWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    qn::os::ScopedLock lock(m_csState);
    const FrameSize frame = m_sizeCaptureSource;
    if (!FitsCapturedFrame(x, y, width, height, frame)) return 0;
    // Four zeros stand for the whole frame.
    m_rcCapturedDveSource =
        x == 0 && y == 0 && width == 0 && height == 0 ? QnRect{0, 0, frame.cx, frame.cy} : Rect(x, y, width, height);
    return 1;
}

// ---------------------------------------------------------------- audio

uint32_t CPlayCardMainFunc::CapturedStreamSetAudioVolumn(uint32_t volume) {
    return SetUnderState(m_nCapturedAudioVolume, volume);
}
uint32_t CPlayCardMainFunc::CapturedStreamSetAudioChannel(uint32_t mode) {
    return SetUnderState(m_nCapturedAudioChannel, mode);
}
uint32_t CPlayCardMainFunc::CapturedStreamEnableAudioMute() { return SetUnderState(m_bCapturedAudioMute, 1); }
uint32_t CPlayCardMainFunc::CapturedStreamDisableAudioMute() { return SetUnderState(m_bCapturedAudioMute, 0); }
uint32_t CPlayCardMainFunc::CapturedStreamEnableAudioVolumnAutoAdjust() {
    return SetUnderState(m_bCapturedAudioAutoAdjust, 1);
}
uint32_t CPlayCardMainFunc::CapturedStreamDisableAudioVolumnAutoAdjust() {
    return SetUnderState(m_bCapturedAudioAutoAdjust, 0);
}

// ---------------------------------------------------------------- frames of lead

uint32_t CPlayCardMainFunc::CapturedStreamSetVideoBufferNumber(uint32_t count) {
    return SetLead(m_nCapturedVideoBufferNumber, count);
}
uint32_t CPlayCardMainFunc::CapturedStreamGetVideoBufferNumber(uint32_t* count) {
    return GetLead(m_nCapturedVideoBufferNumber, count);
}
uint32_t CPlayCardMainFunc::CapturedStreamSetAudioBufferNumber(uint32_t count) {
    return SetLead(m_nCapturedAudioBufferNumber, count);
}
uint32_t CPlayCardMainFunc::CapturedStreamGetAudioBufferNumber(uint32_t* count) {
    return GetLead(m_nCapturedAudioBufferNumber, count);
}

// ---------------------------------------------------------------- keying and matting

uint32_t CPlayCardMainFunc::CapturedStreamSetVideoMattingParam(const uint32_t* values) {
    if (values == nullptr) return 0;
    // The block as applications lay it out: sixteen values, two text slots and
    // four more. The text slots are the engine's own (pointers cannot come as
    // 32-bit values), so they are not taken.
    constexpr uint32_t kTextSlots = 2;
    constexpr uint32_t kHead = sizeof m_MattingParams.values / sizeof m_MattingParams.values[0];
    m_csState.Enter();
    std::memcpy(m_MattingParams.values, values, sizeof m_MattingParams.values);
    std::memcpy(m_MattingParams.tail, values + kHead + kTextSlots, sizeof m_MattingParams.tail);
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::CapturedStreamEnableVideoMatting() { return 1; }
uint32_t CPlayCardMainFunc::CapturedStreamDisableVideoMatting() { return 1; }

uint32_t CPlayCardMainFunc::CapturedStreamSetVideoKeyingParam(const float* values) {
    if (values == nullptr) return 0;
    m_csState.Enter();
    std::memcpy(m_KeyingParams, values, sizeof m_KeyingParams);
    m_csState.Leave();
    return 1;
}
