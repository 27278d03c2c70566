// The capture and recording graphs of the card's media graph manager.
#include "sdk/graphs/CardGraphManager.h"

namespace {

// States as GetState reports them: a recorder starts only from the stopped state and stops only
// from the running one.
constexpr int kStateRunning = 2;
constexpr int kStateStopped = 3;

}  // namespace

uint32_t CCardGraphManager::CaptureGraphStart(const wchar_t* deviceName, uint32_t width, uint32_t height) {
    if (deviceName == nullptr || deviceName[0] == L'\0') {
        return 0;
    }
    // The capture graph has a lock of its own; the recorder methods below take m_cs instead.
    qn::os::ScopedLock lock(m_csCapture);
    CFilterGraph* capture = m_pCaptureView.load();
    // Another device or another size is a graph built anew; the same ones
    // run the graph that stands.
    if (capture == nullptr || m_sCaptureDevice != deviceName || m_nCaptureWidth != width ||
        m_nCaptureHeight != height) {
        // The graph object is made once, on first use, and serves every later build.
        if (!m_pCapture) {
            m_pCapture = std::make_unique<CFilterGraph>(0, 0);
            m_pCapture->Init(m_nCardIndex, 0, 0);
        }
        if (capture != nullptr) {
            capture->Stop();
        }
        capture = m_pCapture.get();
        // The view and the device name are cleared before the build. If OpenCapture fails, stop
        // and crossbar calls find no graph, and the next start cannot mistake the failed build for
        // one that stands.
        m_pCaptureView = nullptr;
        m_sCaptureDevice.clear();
        if (!capture->OpenCapture(deviceName, width, height)) {
            // What the failed build added goes; the next start builds again.
            capture->Reset();
            return 0;
        }
        m_sCaptureDevice = deviceName;
        m_nCaptureWidth = width;
        m_nCaptureHeight = height;
        // Set last, so a non-null view always means a graph that was built in full for the device
        // and size noted above.
        m_pCaptureView = capture;
    }
    // Comes before Play, which passes the graph's time base on to the renderers.
    HandStartTime(*capture);
    return capture->Play() ? 1 : 0;
}

// The view stays set after a stop, so a later start with the same device and size runs the graph
// again without a rebuild.
uint32_t CCardGraphManager::CaptureGraphStop() {
    qn::os::ScopedLock lock(m_csCapture);
    CFilterGraph* capture = m_pCaptureView.load();
    return capture != nullptr && capture->Stop() ? 1 : 0;
}

uint32_t CCardGraphManager::CaptureShowCrossbarProperty() {
    qn::os::ScopedLock lock(m_csCapture);
    CFilterGraph* capture = m_pCaptureView.load();
    return capture != nullptr && capture->ShowCrossbarPropertyPages() ? 1 : 0;
}

uint32_t CCardGraphManager::RecorderOpen(const wchar_t* fileName, uint32_t kind, uint32_t width, uint32_t height,
                                         uint32_t channel) {
    if (fileName == nullptr || fileName[0] == L'\0') {
        return 0;
    }
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph* recorder = Recorder(channel);
    // A recorder already built is refused until RecorderStop or a Reset clears the flag.
    if (recorder == nullptr || recorder->m_bRecorderBuilt) {
        return 0;
    }
    return recorder->RecorderOpen(fileName, kind, width, height) ? 1 : 0;
}

uint32_t CCardGraphManager::RecorderConfig(uint32_t bitsPerSecond, uint32_t quality, uint32_t width, uint32_t height,
                                           uint32_t channel) {
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph* recorder = Recorder(channel);
    // A channel without a recorder answers 1 here, while the other recorder methods answer 0.
    if (recorder == nullptr) {
        return 1;
    }
    // Settings are taken only before the build; afterwards they are refused, not kept for the next
    // recording.
    if (recorder->m_bRecorderBuilt) {
        return 0;
    }
    recorder->SetRecordingSettings(bitsPerSecond, quality, width, height);
    return 1;
}

uint32_t CCardGraphManager::RecorderStart(uint32_t channel) {
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph* recorder = Recorder(channel);
    int state = 0;
    if (recorder == nullptr || !recorder->m_bRecorderBuilt || !recorder->GetState(&state) || state != kStateStopped) {
        return 0;
    }
    return recorder->Play() ? 1 : 0;
}

uint32_t CCardGraphManager::RecorderStop(uint32_t channel) {
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph* recorder = Recorder(channel);
    int state = 0;
    if (recorder == nullptr || !recorder->m_bRecorderBuilt || !recorder->GetState(&state) || state != kStateRunning) {
        return 0;
    }
    // The flag is cleared whatever Stop answers, so each recording needs a new RecorderOpen before
    // RecorderStart will run it.
    recorder->Stop();
    recorder->m_bRecorderBuilt = 0;
    return 1;
}

// Empties the graph's event queue and notes any abort. The events are consumed here, so the
// finding is kept in m_bRecorderAborted: later calls still report it though the queue no longer
// holds the event.
uint32_t CCardGraphManager::RecorderFailed(uint32_t channel) {
    qn::os::ScopedLock lock(m_cs);
    CFilterGraph* recorder = Recorder(channel);
    if (recorder == nullptr || !recorder->m_bRecorderBuilt) {
        return 0;
    }
    IMediaEventEx* events = recorder->GetMediaEvent();
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    // The timeout of 0 makes GetEvent fail at once when the queue is empty, which ends the loop;
    // the lock is not held waiting for events.
    while (events != nullptr && SUCCEEDED(events->GetEvent(&code, &param1, &param2, 0))) {
        if (code == EC_ERRORABORT) {
            recorder->m_bRecorderAborted = 1;
        }
        // Every event taken must be given back, whatever its code, as its parameters may own
        // strings or references.
        events->FreeEventParams(code, param1, param2);
    }
    return recorder->m_bRecorderAborted;
}
