// The output raster and the captured stream's source: the card's own input or
// a capture device whose frames arrive through the capture graph (up to
// 1920x1080).
#include "sdk/engine/MainFunc.h"

namespace {

constexpr uint32_t kDeviceSourceBit = 0x80000000u;

bool IsDevice(uint32_t word) { return (word & kDeviceSourceBit) != 0; }

// Every waiting record of a path goes back to its free queue.
void Drain(CKxQueue<MediaFrame>& filled, CKxQueue<MediaFrame>& free) {
    MediaFrame f{};
    while (filled.Peek(&f, 0)) {
        filled.RemoveHead();
        free.Push(f);
    }
}

}  // namespace

// The card's input is switched by the board support before this call.
uint32_t CPlayCardMainFunc::SetVideoSource(uint32_t) { return 1; }

uint32_t CPlayCardMainFunc::SetVideoSourceEx(uint32_t source, std::wstring deviceName) {
    m_csState.Enter();
    const uint32_t current = m_nVideoSource;
    const FrameSize currentSize = m_sizeCaptureSource;
    m_csState.Leave();
    if (source == current) return 1;
    CMediaGraphManager* const m = m_pMediaGraphManager;
    if (IsDevice(source)) {
        if (m_bSimulation != 0 || m == nullptr) return 0;
        // Without the card's time the graph has no start time: nothing changes.
        int64_t t = 0;
        if (!GetCardTime(0, &t)) return 0;
        const uint32_t kind = source & 0xF;
        const FrameSize size = kind == 5 ? m_sizeHd720 : kind == 6 ? m_sizeHd1080 : currentSize;
        StopVideoCapture(0);
        GiveGraphsStartTime(t);
        // The capture graph's path is stopped: no stale frame of an earlier run is shown.
        Drain(m_qRenderCaptureVideoFilled, m_qRenderCaptureVideoFree);
        m_csState.Enter();
        m_nVideoSource = source;
        m_sizeCaptureSource = size;
        m_csState.Leave();
        if (m->CaptureGraphStart(deviceName.c_str(), static_cast<uint32_t>(size.cx), static_cast<uint32_t>(size.cy))) {
            return 1;
        }
        // The device did not start: the earlier source stays in force.
        m_csState.Enter();
        m_nVideoSource = current;
        m_sizeCaptureSource = currentSize;
        m_csState.Leave();
        if (!IsDevice(current)) StartVideoCapture(0);
        return 0;
    }
    // A change between two card inputs is made by the board support alone.
    if (!IsDevice(current)) return 1;
    if (m != nullptr) m->CaptureGraphStop();
    Drain(m_qCapturedVideoFilled, m_qCapturedVideoFree);
    m_csState.Enter();
    m_nVideoSource = source;
    m_sizeCaptureSource = m_nVideoMode == 1 ? m_sizePal : m_sizeNtsc;
    m_csState.Leave();
    StartVideoCapture(0);
    return 1;
}

uint32_t CPlayCardMainFunc::HDMICaptureShowCrossbarProperty() {
    m_csState.Enter();
    const uint32_t kind = m_nVideoSource & 0xF;
    m_csState.Leave();
    if ((kind != 5 && kind != 6) || m_pMediaGraphManager == nullptr) return 0;
    return m_pMediaGraphManager->CaptureShowCrossbarProperty();
}

uint32_t CPlayCardMainFunc::SetVideoOutput(uint32_t output) {
    // The raster stays standard definition: composing at 1280x720 or 1920x1080
    // for this card would shrink the overlay into a corner, overrun the
    // recorder frames and be scaled down again at every frame.
    const uint32_t kind = output & 0xF;
    if (kind == 5 || kind == 6) return 0;
    m_csState.Enter();
    m_sizeOutput = m_nVideoMode == 1 ? m_sizePal : m_sizeNtsc;
    m_csState.Leave();
    return 1;
}

FrameSize CPlayCardMainFunc::GetOutputSize() {
    m_csState.Enter();
    const FrameSize size = m_sizeOutput;
    m_csState.Leave();
    return size;
}
