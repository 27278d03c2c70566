// An engine for the output tests: the test engine whose video output thread
// idles unless asked to run (so tests drive the ticks themselves, under the
// simulated card's manual clock), with its exchange, thread and composition
// members in reach, recorder taps and frame snapshots that are recorded
// instead of written, and one tick of the thread made as its own loop makes it.
#pragma once

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/InspectionFpga.h"
#include "sdk/engine/MainFunc.h"
#include "sdk/engine/VideoOutputState.h"
#include "tests/sdk/engine/EngineFixture.h"

namespace qn::test {

inline constexpr uint32_t kBlackWord = 0x80108010u;

// A pool-like record on a buffer of the test's own.
inline MediaFrame Record(void* data, int64_t time, int32_t width = 720, int32_t height = 576) {
    MediaFrame f;
    std::memset(&f, 0, sizeof f);
    f.data = data;
    f.size = 829440;
    f.time = time;
    f.source = QnRect{0, 0, width, height};
    f.destination = f.source;
    f.sourceWidth = width;
    f.sourceHeight = height;
    return f;
}

// Whether another thread can take a critical section at once (and gives it back).
template <typename Lock>
bool FreeElsewhere(Lock& section) {
    return std::async(std::launch::async,
                      [&] {
                          if (!section.TryEnter()) return false;
                          section.Leave();
                          return true;
                      })
        .get();
}

class OutputEngine : public TestEngine {
public:
    using TestEngine::TestEngine;
    // Ends the threads while this class's overrides still exist.
    ~OutputEngine() override { Close(1, 1); }

    struct Tap {
        int64_t time;
        uint32_t size;
        uint32_t firstWord;
    };
    struct Snapshot {
        std::wstring file;
        std::vector<uint8_t> pixels;
        int32_t width, height;
        bool locksFree;
        bool ownBuffer;
    };

    std::atomic<bool> runOutputThread{false};
    uint32_t VideoOutputThread() override {
        return runOutputThread ? TestEngine::VideoOutputThread() : IdleUntilStopped();
    }
    // The tests queue the captured frames themselves, and the video thread's
    // clock is theirs alone: the capture threads and the audio output thread
    // idle, and so does the preview thread, which would take the preview event.
    uint32_t PreviewThread() override { return IdleUntilStopped(); }
    uint32_t VideoCaptureThread() override { return IdleUntilStopped(); }
    uint32_t AudioCaptureThread() override { return IdleUntilStopped(); }
    uint32_t AudioOutputThread() override { return IdleUntilStopped(); }

    // Off: the taps go into the recorder queues.
    std::atomic<bool> journalTaps{true};
    uint32_t RecorderWriteOneVideoFrame(uint32_t channel, MediaFrame* frame, int64_t time, uint32_t size) override {
        if (!journalTaps) return TestEngine::RecorderWriteOneVideoFrame(channel, frame, time, size);
        std::lock_guard<std::mutex> lock(mutex_);
        uint32_t word = 0;
        std::memcpy(&word, frame->data, 4);
        taps.push_back(Tap{time, size, word});
        return 1;
    }
    uint32_t SaveFrameAsBitmap(const std::wstring& file, const void* pixels, uint32_t width, uint32_t height) override {
        const bool locksFree = FreeElsewhere(m_csVideoPlay) && FreeElsewhere(m_csState);
        const auto* bgra = static_cast<const uint8_t*>(pixels);
        const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
        std::lock_guard<std::mutex> lock(mutex_);
        snapshots.push_back(Snapshot{file, std::vector<uint8_t>(bgra, bgra + w * h * 4), w, h, locksFree,
                                     bgra != reinterpret_cast<const uint8_t*>(m_pMediaPreviewScaled)});
        return 1;
    }
    std::vector<Tap> Taps() {
        std::lock_guard<std::mutex> lock(mutex_);
        return taps;
    }
    std::vector<Snapshot> Snapshots() {
        std::lock_guard<std::mutex> lock(mutex_);
        return snapshots;
    }

    // ---- the thread, tick by tick
    bool Begin() { return BeginVideoOutput(); }
    bool Tick() { return VideoOutputTick(); }
    void End() { EndVideoOutput(); }
    CVideoOutputState& State() { return *m_pVideoOutput; }
    VideoOutputCounters Counters() const { return GetVideoOutputCounters(); }
    MediaFrame MediaOnAir() const { return m_frameMediaOnAir; }
    void SetFrameBufferWait(uint32_t ms) { m_nFrameBufferWaitMs = ms; }
    void SetModuleFolder(const std::string& folder) { m_strModuleFolder = folder; }

    // ---- members, set as the later setters will
    template <typename F>
    void WithState(F f) {
        m_csState.Enter();
        f();
        m_csState.Leave();
    }
    void SetTimeBase(int64_t base, int64_t start) {
        WithState([&] {
            m_rtTimeBase = base;
            m_rtStartPosition = start;
        });
    }
    void SetVideoMode(uint32_t mode) { m_nVideoMode = mode; }
    void SetMediaOn(bool on) {
        WithState([&] { m_bMediaFilePlayback = on ? 1 : 0; });
    }
    void SetCapturedOn(bool on) {
        WithState([&] { m_bCapturedStreamPlayback = on ? 1 : 0; });
    }
    void SetWriteCard(bool on) { m_bPlaybackWriteCard.store(on ? 1 : 0); }
    bool WriteCard() const { return m_bPlaybackWriteCard.load() != 0; }
    void SetOverlay(bool on) { m_bCgOverlay.store(on ? 1 : 0); }
    void SetRecordCg(bool on) {
        WithState([&] { m_bRecordCg = on ? 1 : 0; });
    }
    void SetRecordOutput(bool on, int64_t start) {
        WithState([&] {
            m_bRecordOutputVideo = on ? 1 : 0;
            m_rtRecorderStart = start;
        });
    }
    // Through the recorder front's request, as an application makes it.
    uint32_t RequestSnapshot(const std::wstring& file) { return RecorderPlaybackFrameToFile(file); }
    void SetVideoSourceWord(uint32_t word, FrameSize size) {
        WithState([&] {
            m_nVideoSource = word;
            m_sizeCaptureSource = size;
        });
    }
    void RaiseSwitch(uint32_t onAir) {
        WithState([&] {
            m_nOnAirGraph = onAir;
            m_bVideoSwitchPending.store(1);
        });
    }
    void Stop() { m_bStop.store(1); }
    void TakeSettings() { TakeVideoOutputSettings(*m_pVideoOutput); }
    void RaiseTrigger() {
        WithState([&] { m_bTransformTrigger = 1; });
    }
    bool SwitchPending() const { return m_bVideoSwitchPending.load() != 0; }
    uint32_t OutputGraph() {
        uint32_t g = 0;
        WithState([&] { g = m_nVideoOutputGraph; });
        return g;
    }
    // The cued file's windows, as a switch finds them.
    void SetNextWindows(QnRect source, QnRect dest, QnRect picture) {
        WithState([&] {
            m_rcNextDveSource = m_rcSwitchDveSource = source;
            m_rcNextDveDest = m_rcSwitchDveDest = dest;
            m_rcNextPictureWindow = m_rcSwitchPictureWindow = picture;
        });
    }
    QnRect MediaDveSource() {
        QnRect r{};
        WithState([&] { r = m_rcMediaDveSource; });
        return r;
    }
    QnRect MediaDveDestNow() {
        QnRect r{};
        WithState([&] { r = m_rcMediaDveDest; });
        return r;
    }
    void RaiseAudioResync(int64_t at) {
        m_csOutputClock.Enter();
        m_bAudioClockResynced = 1;
        m_rtResyncTime = at;
        m_csOutputClock.Leave();
    }
    bool VideoResynced() {
        m_csOutputClock.Enter();
        const bool r = m_bVideoClockResynced != 0;
        m_csOutputClock.Leave();
        return r;
    }
    uint32_t OverlayMode() {
        uint32_t m = 0;
        WithState([&] { m = m_nVideoOverlayMode; });
        return m;
    }
    void* KeyingLibrary() {
        void* h = nullptr;
        WithState([&] { h = m_hKeyingLibrary; });
        return h;
    }
    int64_t StreamBase(uint32_t stream) {
        int64_t v = 0;
        WithState([&] {
            const int64_t bases[4] = {m_rtRender0VideoTimeBase, m_rtRender1VideoTimeBase, m_rtRender0AudioTimeBase,
                                      m_rtRender1AudioTimeBase};
            v = bases[stream];
        });
        return v;
    }

    // ---- queues
    CKxQueue<MediaFrame>& Free(uint32_t pair) { return *GetFramePair(pair).free; }
    CKxQueue<MediaFrame>& Filled(uint32_t pair) { return *GetFramePair(pair).filled; }
    bool PoolHolds(uint32_t pair, const void* data) { return m_FramePools[pair].Holds(data); }
    uint32_t* PreviewFrame(uint32_t index) { return m_pPreviewFrame[index]; }
    qn::os::Handle PreviewEvent() const { return m_hPreviewEvent; }

private:
    std::mutex mutex_;
    std::vector<Tap> taps;
    std::vector<Snapshot> snapshots;
};

// One tick of the video output thread under the manual clock, as the thread's
// own loop makes it on the card's running clock: the card clock is moved on to
// the tick's target and, with writing on, until the card has room for the
// tick's frame. A frame is stamped eight periods ahead of its tick's time,
// which runs ahead of the card's clock, so once the ring has filled each frame
// finds room only when the card has played one more, at its next period edge;
// the card's own clock runs on while the thread waits for room (a clock held
// still would let the wait's bound run out and the frame be given up).
inline bool TickOnManualClock(OutputEngine& engine, qn::cardsim::ManualTimeSource& clock) {
    constexpr uint32_t kRingSlots = 8;
    constexpr uint64_t kPeriod = 400000;
    const CVideoOutputState& st = engine.State();
    const int64_t target = st.timeBase + engine.FramesToTime(st.frameCounter);
    int64_t now = 0;
    engine.GetCardTime(0, &now);
    if (target > now) clock.Advance(static_cast<uint64_t>(target - now));
    if (engine.WriteCard()) {
        while (qn::cardsim::GetRingCounters(0, qn::cardsim::FpgaRing::VideoPlayback, 0).count >= kRingSlots) {
            clock.Advance(kPeriod);
        }
    }
    return engine.Tick();
}

}  // namespace qn::test
