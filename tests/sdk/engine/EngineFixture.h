// An engine on its own for the lifecycle tests: a board without components
// (its video mode, FPGA version and overlay memory set by the test) and an
// engine that can fail any step of its open, counts its running worker
// threads and shows its state. The engine runs on that board or on the
// simulated card's (CardIoFixture.h).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/engine/FadeEffect.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "sdk/hardware/BoardSupport.h"
#include "tests/support/Slowdown.h"

namespace qn::test {

// Whether a named section (or event) exists, as another process would find it.
inline bool NamedObjectExists(const std::string& name, bool section) {
    const qn::os::Handle h = section ? qn::os::OpenSection(name.c_str()) : qn::os::OpenEvent(name.c_str());
    if (h == qn::os::kNullHandle) return false;
    qn::os::CloseHandle(h);
    return true;
}

// A named overlay section as an application of another process reaches it:
// opened by name and mapped (pixels() is null when it does not exist).
class SectionByName {
public:
    explicit SectionByName(const std::string& name) : section_(qn::os::OpenSection(name.c_str())) {
        if (section_ != qn::os::kNullHandle) pixels_ = static_cast<uint32_t*>(qn::os::MapView(section_));
    }
    ~SectionByName() {
        if (pixels_ != nullptr) qn::os::UnmapView(pixels_);
        if (section_ != qn::os::kNullHandle) qn::os::CloseHandle(section_);
    }
    SectionByName(const SectionByName&) = delete;
    SectionByName& operator=(const SectionByName&) = delete;
    uint32_t* pixels() { return pixels_; }

private:
    qn::os::Handle section_;
    uint32_t* pixels_ = nullptr;
};

class EngineTestBoard : public CVq8800playBoardSupport {
public:
    EngineTestBoard()
        : CVq8800playBoardSupport(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr) {
        SetNoHardwareMode();
    }

    uint32_t GetVideoMode(uint32_t* mode) override {
        *mode = videoMode;
        return 1;
    }
    uint32_t RestartVideoCapture() override {
        ++restarts;
        return restartResult;
    }
    uint32_t IsStatus20Bit0Set(uint32_t) override { return status20Bit0; }
    // Field events without a bridge: fields come from the field clock.
    uint32_t RegisterInterruptNotification() override { return 1; }
    uint32_t EnableFieldInterrupt() override { return 1; }
    // The version the card's open reads from the FPGA.
    void SetFpgaVersion(uint32_t version) { fpgaVersion_ = version; }
    // Card memory mapped for overlay frames (none by default, as on the card).
    void SetOverlayMemory(void* memory) { localMemoryBase_ = reinterpret_cast<uintptr_t>(memory); }
    void SetVideoModeValue(uint32_t pal) { isPal_ = pal; }

    // The base volumes as the card keeps them (no EEPROM behind this board).
    uint32_t SetMediaBaseAudioVolumn(uint32_t level) override {
        mediaBaseVolume = level > 255 ? 255 : level;
        return 1;
    }
    uint32_t GetMediaBaseAudioVolumn(uint32_t* level) override {
        *level = mediaBaseVolume;
        return baseVolumesReadable;
    }
    uint32_t SetCapturedStreamBaseAudioVolumn(uint32_t level) override {
        capturedBaseVolume = level > 255 ? 255 : level;
        return 1;
    }
    uint32_t GetCapturedStreamBaseAudioVolumn(uint32_t* level) override {
        *level = capturedBaseVolume;
        return baseVolumesReadable;
    }

    uint32_t videoMode = 1;
    uint32_t mediaBaseVolume = 255;
    uint32_t capturedBaseVolume = 255;
    uint32_t baseVolumesReadable = 1;
    int restarts = 0;
    uint32_t restartResult = 1;
    uint32_t status20Bit0 = 0;
};

class TestEngine : public CVq8800playMainFunc {
public:
    using Step = CCardMainFunc::OpenStep;

    explicit TestEngine(CVq8800playBoardSupport* board, uint32_t card = 0) : CVq8800playMainFunc(card, board, nullptr) {
        SetCardName(L"QuarnelVq8800play");
        SetGraphOptions(8192);
    }
    ~TestEngine() override {
        // Ends the threads while the overrides below still exist.
        Close(1, 1);
    }

    // ---- failure injection: `failAt` decides for each step; every step is recorded
    std::function<bool(Step, uint32_t)> failAt;
    std::vector<std::pair<Step, uint32_t>> Steps() {
        std::lock_guard<std::mutex> lock(stepsMutex_);
        return steps_;
    }
    // The clearing's result when set; otherwise the I/O level clears (without
    // hardware it has nothing to do and succeeds).
    std::optional<uint32_t> clearResult;
    int clears = 0;

    // ---- what the open built
    int RunningThreads() const { return running_.load(); }
    qn::os::Handle Thread(uint32_t index) const {
        const qn::os::Handle handles[kWorkerThreads] = {
            m_hVideoOutputThread, m_hAudioOutputThread, m_hVideoCaptureThread, m_hAudioCaptureThread,
            m_hPreviewThread,     m_hCgThread,          m_hGraphMonitorThread};
        return handles[index];
    }
    FramePair Pair(uint32_t index) { return GetFramePair(index); }
    qn::os::Handle Section() const { return m_hCgBufferMapping; }
    void* View() const { return m_pCgView; }
    void* OverlayBuffer() const { return m_pCgBuffer; }
    bool Adopted() const { return m_bCgSectionAdopted != 0; }
    qn::os::Handle OwnerRequestEvent() const { return m_hFirstUpdateCgEvent; }
    qn::os::Handle OwnerAnswerEvent() const { return m_hSecondUpdateCgEvent; }
    qn::os::Handle ClientRequestEvent() const { return m_hClientFirstUpdateCgEvent; }
    qn::os::Handle ClientAnswerEvent() const { return m_hClientSecondUpdateCgEvent; }
    qn::os::Handle ExitEvent() const { return m_hExitEvent; }
    CMediaGraphManager* Manager() const { return m_pMediaGraphManager; }
    CFFmpegEncoderPro* Encoder() const { return m_pEncoder; }
    CEffectFadeInOut* FadeEffect() const { return m_pFadeEffect; }
    FrameSize OutputSize() const { return m_sizeOutput; }
    FrameSize CaptureSize() const { return m_sizeCaptureSource; }
    FrameSize PreviewSize() const { return m_sizePreview; }
    QnRect CapturedDveSource() const { return m_rcCapturedDveSource; }
    QnRect MediaDveDest() const { return m_rcMediaDveDest; }
    float ReferenceLevel() const { return m_fAudioReferenceLevel; }
    uint32_t RecorderType() const { return m_nRecorderType; }
    bool Overlay() const { return m_bCgOverlay.load() != 0; }
    bool Stopping() const { return m_bStop.load() != 0; }
    std::string ObjectName(const wchar_t* suffix) const { return OverlayObjectName(suffix); }
    // ---- overlay frames and recorder settings
    CKxQueue<MediaFrame>& CgFree() { return m_qCgFree; }
    CKxQueue<MediaFrame>& CgFilled() { return m_qCgFilled; }
    uint32_t* BackBuffer() const { return m_pCgBackBuffer; }
    // Sets the output size as the recorder's checks see it (SetVideoOutput
    // refuses the HD sizes). The worker threads are stopped first: the
    // output thread's buffers hold a standard-definition raster only, and it
    // must not compose at a size no open can give.
    void SetOutputSizeForTest(FrameSize size) {
        StopWorkerThreads();
        qn::os::ScopedLock lock(m_csState);
        m_sizeOutput = size;
    }
    RecorderConfiguration RecorderWords() {
        qn::os::ScopedLock lock(m_csState);
        return RecorderConfiguration{m_nRecorderType,    m_nRecorderBitRate, m_nRecorderFormat, m_nRecorderAspect,
                                     m_nRecorderQuality, m_nRecorderHeight,  m_nRecorderWidth};
    }
    void SetRecorderTime(int64_t time) { m_rtRecorderTime.store(time); }
    // The pending frame-snapshot request, if any.
    std::optional<std::wstring> SaveFrameRequest() {
        qn::os::ScopedLock lock(m_csState);
        if (!m_bSaveFrameRequest) return std::nullopt;
        return m_strSaveFramePath;
    }
    // Unmaps the view behind the engine's back, so that its own unmapping fails.
    void UnmapViewBehindTheEnginesBack() { qn::os::UnmapView(m_pCgView); }

    // ---- worker bodies: counted around the engine's own
    // Held before the open, the video output thread waits at its start (and
    // counts as running) until released or the close: the test is then the
    // only reader of the overlay frames the snapshot thread queues, which the
    // output thread would otherwise take at its first tick.
    void HoldVideoOutput() { videoOutputHeld_.store(true); }
    void ReleaseVideoOutput() { videoOutputHeld_.store(false); }
    uint32_t VideoOutputThread() override {
        return Counted([this] {
            while (videoOutputHeld_.load() && !StopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return CPlayCardMainFunc::VideoOutputThread();
        });
    }
    uint32_t AudioOutputThread() override {
        return Counted([this] { return CPlayCardMainFunc::AudioOutputThread(); });
    }
    uint32_t VideoCaptureThread() override {
        return Counted([this] { return CPlayCardMainFunc::VideoCaptureThread(); });
    }
    uint32_t AudioCaptureThread() override {
        return Counted([this] { return CPlayCardMainFunc::AudioCaptureThread(); });
    }
    uint32_t PreviewThread() override {
        return Counted([this] { return CPlayCardMainFunc::PreviewThread(); });
    }
    uint32_t GraphMonitorThread() override {
        return Counted([this] { return CPlayCardMainFunc::GraphMonitorThread(); });
    }
    uint32_t CgSnapshotThread() override {
        return Counted([this] { return CPlayCardMainFunc::CgSnapshotThread(); });
    }

    uint32_t ClearFrameMemory() override {
        ++clears;
        return clearResult ? *clearResult : CVq8800playMainFunc::ClearFrameMemory();
    }

protected:
    bool InjectedFailure(Step step, uint32_t index) override {
        {
            std::lock_guard<std::mutex> lock(stepsMutex_);
            steps_.emplace_back(step, index);
        }
        return failAt && failAt(step, index);
    }

private:
    template <typename Body>
    uint32_t Counted(Body body) {
        ++running_;
        const uint32_t result = body();
        --running_;
        return result;
    }

    std::atomic<int> running_{0};
    std::atomic<bool> videoOutputHeld_{false};
    std::mutex stepsMutex_;
    std::vector<std::pair<Step, uint32_t>> steps_;
};

// The test engine whose video output thread stands still: the test takes the
// overlay frames itself and sets states (output sizes, snapshot requests) the
// thread would act on.
class EngineWithoutOutput : public TestEngine {
public:
    using TestEngine::TestEngine;
    // Ends the threads while this override still exists.
    ~EngineWithoutOutput() override { Close(1, 1); }
    uint32_t VideoOutputThread() override { return IdleUntilStopped(); }
};

// An overlay update that gets no answer gives up after the engine's own bound
// of one second, never sooner; how much later it returns depends only on how
// soon a busy machine lets the client's thread run again (and on the
// sanitizers' slowdown), so the latest return allowed is generous: it still
// tells a wait that ends at the bound from one that never ends or waits twice.
inline constexpr double kCgGiveUpSeconds = CPlayCardMainFunc::kCgAnswerTimeoutMs / 1000.0;
inline constexpr double kCgGiveUpEarliest = kCgGiveUpSeconds - 0.05;
inline constexpr double kCgGiveUpLatest = kCgGiveUpSeconds + 0.75 * kSlowdown;
// The wait of an update that is to be answered: ten times the engine's own
// second (and the sanitizers' slowdown), so that only an owner that never
// answers runs it out. A busy machine can keep the owner's snapshot thread
// from running for longer than the second between a request and its answer,
// in every build (the answer then comes late, but it comes); an update that
// is to give up waits the engine's own second.
inline constexpr uint32_t kCgAnsweredWaitMs = CPlayCardMainFunc::kCgAnswerTimeoutMs * 10 * kSlowdown;

// Waits at most `limitMs` until the engine's snapshot thread has queued `n`
// overlay frames (none of which the test has taken yet).
inline bool WaitForSnapshots(TestEngine& engine, uint32_t n, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (engine.CgFilled().GetCount() < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace qn::test
