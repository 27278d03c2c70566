// The preview thread in the running engine, headless, reading what the
// targets' present callbacks received. On the simulated card under a manual
// clock the test ticks the video output thread itself (each tick is one
// preview pass): the output preview shows the output, with the safe-margin
// frame; a media tone lights the program bar once seven draws have passed; the
// input preview shows the live input while the captured stream is delayed;
// the media preview shows the picture before its DVE window; nothing is drawn
// while the video-play lock holds the output, after the window is switched off
// or taken away, outside the client area, or after the close. Bars in windows
// of their own, their setters' refusals, and without hardware (the test then
// sets the preview event itself) the program bars at 576 and 480 lines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "platform/display/Display.h"
#include "platform/os/Os.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/AudioLevelMeter.h"
#include "sdk/engine/DirectDrawPreview.h"
#include "tests/sdk/engine/CardIoFixture.h"
#include "tests/sdk/engine/MediaGraphFakes.h"
#include "tests/sdk/engine/OutputEngineFixture.h"
#include "tests/support/FrameCode.h"
#include "tests/support/PreviewTargetFixture.h"
#include "tests/support/SimTestEnv.h"

QN_SIM_TEST_ENVIRONMENT("previews", 1);

namespace {

using qn::test::Presented;
using qn::test::RecordingTarget;
using Engine = CPlayCardMainFunc;
constexpr int64_t F = 400000;
constexpr int64_t kLead = 8 * F;
constexpr int32_t kW = 720;
constexpr int32_t kH = 576;
// The YUY2 surface shows the picture less 8 pixels at each side and 4 rows at
// top and bottom: a 704 x 568 area shows it 1:1.
constexpr int32_t kAreaW = 704;
constexpr int32_t kAreaH = 568;
constexpr int32_t kCropX = 8;
constexpr int32_t kCropY = 4;
constexpr uint32_t kFrameBytes = 829440;
constexpr int kPairs = 1920;

// Polls `done` every millisecond for at most `ms` of real time.
bool WaitFor(const std::function<bool()>& done, uint32_t ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        qn::os::Sleep(1);
    }
    return true;
}

// BGRA (alpha 255) of a YUYV row of `width` pixels, converted as the display layer does.
std::vector<uint32_t> ConvertedRow(const uint8_t* row, int32_t width) {
    qn::imaging::SelectProcessorVariant();
    std::vector<uint32_t> out(static_cast<size_t>(width));
    EXPECT_EQ(qn::imaging::YuyvToBgra(row, width * 2, reinterpret_cast<uint8_t*>(out.data()), width * 4, width, 1, 255),
              0);
    return out;
}

// A 704-pixel row of one YUYV pair word, converted.
std::vector<uint32_t> ConvertedWord(uint32_t word) {
    const std::vector<uint32_t> row(kAreaW / 2, word);
    return ConvertedRow(reinterpret_cast<const uint8_t*>(row.data()), kAreaW);
}

// The luma bytes of a present, as FrameCode reads them (grey pictures: blue = luma).
int ReadNumber(const Presented& p) {
    return qn::test::ReadFrameNumber(reinterpret_cast<const uint8_t*>(p.pixels.data()), p.width * 4, 4, p.width,
                                     p.height);
}

// What a kind-1 preview shows of a YUYV picture (720 x `height`), with the
// program bars at `level` (both bars, history filled) laid over it first when
// `bars`: the same path on a target of its own.
Presented ShownAlone(std::vector<uint8_t> picture, int32_t height, bool bars, int32_t level) {
    if (bars) {
        for (uint32_t kind : {1u, 2u}) {
            CAudioLevelMeter meter;
            EXPECT_EQ(meter.Configure(kind, 5, nullptr), 1u);
            std::vector<uint8_t> scratch(picture.size());
            for (int i = 0; i < 8; ++i) {
                meter.SetLevel(level);
                meter.DrawIntoFrame(scratch.data(), kW * 2, kW, height);
            }
            meter.SetLevel(level);
            EXPECT_EQ(meter.DrawIntoFrame(picture.data(), kW * 2, kW, height), 1u);
        }
    }
    RecordingTarget target(kW - 16, height - 8);
    CDirectDrawPreview preview;
    EXPECT_EQ(preview.Create(CDirectDrawPreview::kKindYuy2, kW, height), 1u);
    EXPECT_EQ(preview.SetWindow(target.window()), 1u);
    EXPECT_EQ(preview.ShowFrame(target.window(), picture.data(), 0, 0, kW - 16, height - 8), 1u);
    preview.Release();
    return target.presents.empty() ? Presented{} : target.presents.back();
}

// A picture of identical rows whose pixel pairs each have their own colour.
std::vector<uint8_t> ColumnPicture() {
    std::vector<uint8_t> frame(kFrameBytes);
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t pair = 0; pair < kW / 2; ++pair) {
            uint8_t* p = &frame[static_cast<size_t>(y) * kW * 2 + pair * 4];
            p[0] = static_cast<uint8_t>(16 + pair * 7 % 200);
            p[1] = 100;
            p[2] = p[0];
            p[3] = 150;
        }
    }
    return frame;
}

class PreviewEngine : public qn::test::OutputEngine {
public:
    using OutputEngine::OutputEngine;
    ~PreviewEngine() override { Close(1, 1); }

    // The preview thread runs; the audio output and capture threads when asked (before the open).
    bool runAudio = false;
    bool runCapture = false;
    uint32_t PreviewThread() override { return TestEngine::PreviewThread(); }
    uint32_t AudioOutputThread() override { return runAudio ? TestEngine::AudioOutputThread() : IdleUntilStopped(); }
    uint32_t VideoCaptureThread() override {
        return runCapture ? TestEngine::VideoCaptureThread() : IdleUntilStopped();
    }
    uint32_t AudioCaptureThread() override {
        return runCapture ? TestEngine::AudioCaptureThread() : IdleUntilStopped();
    }
    // The captured pictures carry the card's frame counter as a visible code.
    uint32_t VideoCaptureReadOneFrame(uint32_t channel, int64_t* time, void* frame) override {
        const uint32_t result = TestEngine::VideoCaptureReadOneFrame(channel, time, frame);
        if (result != 0) {
            auto* words = static_cast<uint32_t*>(frame);
            const uint32_t counter = words[1];
            qn::test::FillYuy2Frame(static_cast<uint8_t*>(frame), kW, kH, static_cast<int>(counter & 0xFFFF));
            lastCounter.store(counter);
        }
        return result;
    }
    std::atomic<uint32_t> lastCounter{0};
    // The audio ring is reported to have room, so that each period's frame is
    // written at its own tick under the manual clock.
    uint32_t GetAudioPlaybackState(uint32_t channel, uint32_t* state) override {
        const uint32_t result = TestEngine::GetAudioPlaybackState(channel, state);
        if (result != 0) *state = 0;
        return result;
    }

    // Tops up the media audio queue with frames of a tone at RMS `rms` on
    // both channels, continuing the times from `*time`.
    void QueueTone(int64_t* time, double rms) {
        MediaFrame record;
        while (m_qRender0AudioFree.Peek(&record, 0) && record.data != nullptr) {
            auto* s = static_cast<int16_t*>(record.data);
            for (int i = 0; i < kPairs; ++i) {
                const double v = rms * std::sqrt(2.0) * std::sin(2.0 * M_PI * i / 48.0);
                s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(std::lround(v));
            }
            record.time = *time;
            record.volume = 255;
            record.channelMode = 0;
            record.rebase = 0;
            m_qRender0AudioFree.RemoveHead();
            m_qRender0AudioFilled.Push(record);
            *time += F;
        }
    }
    int32_t ShownLevel(uint32_t meter) { return static_cast<int32_t>(m_pLevelMeter[meter]->ShownLevel()); }
    int32_t LitRows(uint32_t meter) { return m_pLevelMeter[meter]->LitRows(); }
    float Reference() {
        qn::os::ScopedLock lock(m_csState);
        return m_fAudioReferenceLevel;
    }
    struct BarSwitches {
        uint32_t mediaWindow1, mediaFrame1, capturedWindow1, capturedFrame1;
    };
    BarSwitches Switches() {
        qn::os::ScopedLock lock(m_csLevelMeter);
        return {m_bMediaBarInWindow1, m_bMediaBarInFrame1, m_bCapturedBarInWindow1, m_bCapturedBarInFrame1};
    }
    // As the output thread hands over a frame: the picture, then the event.
    void HandOverPreview(uint32_t index, const void* picture, size_t bytes) {
        {
            qn::os::ScopedLock lock(m_csPreviewFrame[index]);
            std::memcpy(m_pPreviewFrame[index], picture, bytes);
        }
        qn::os::SetEvent(m_hPreviewEvent);
    }
    uint32_t DelayHeld() { return m_qDelayVideoFilled.GetCount(); }
    uint64_t PassesBegun() const { return m_nPreviewPassesBegun.load(); }
    uint64_t PassesEnded() const { return m_nPreviewPassesEnded.load(); }
    uint64_t IdleWaits() const { return m_nPreviewIdleWaits.load(); }
    void AskForPass() { qn::os::SetEvent(m_hPreviewEvent); }
    std::vector<uint8_t> PreviewPicture(uint32_t index) {
        qn::os::ScopedLock lock(m_csPreviewFrame[index]);
        const auto* bytes = reinterpret_cast<const uint8_t*>(m_pPreviewFrame[index]);
        return std::vector<uint8_t>(bytes, bytes + kFrameBytes);
    }
    // The frame number in a preview picture (-1 for none).
    int PreviewNumber(uint32_t index) {
        qn::os::ScopedLock lock(m_csPreviewFrame[index]);
        return qn::test::ReadFrameNumber(reinterpret_cast<const uint8_t*>(m_pPreviewFrame[index]), kW * 2, 2, kW, kH);
    }
    FrameSize StoredArea(uint32_t index) {
        qn::os::ScopedLock lock(m_csPreviewWindow[index]);
        return m_sizePreviewWindow[index];
    }
    void SetMediaDve(QnRect dest) {
        WithState([&] {
            m_bMediaPlaybackDve = 1;
            m_rcMediaDveDest = dest;
        });
    }
};

class Previews : public CardIoTest {
protected:
    void SetUp() override {
        CardIoTest::SetUp();
        engine = std::make_unique<PreviewEngine>(board);
        engine->SetOpenMode(1);
    }
    // Opens with the threads asked for, and makes the first tick (unless the
    // engine's own video output thread runs).
    void Open(bool audio = false, bool capture = false, bool outputThread = false) {
        engine->runAudio = audio;
        engine->runCapture = capture;
        engine->runOutputThread = outputThread;
        ASSERT_EQ(engine->Open(1, 1), 1u);
        engine->SetWriteCard(false);
        AdvanceFrames(300);
        if (outputThread) return;
        ASSERT_TRUE(engine->Begin());
        began = true;
        Tick();
    }
    void TearDown() override {
        if (began) engine->End();
        engine.reset();
        CardIoTest::TearDown();
    }
    int64_t EngineTime() {
        int64_t t = 0;
        engine->GetCardTime(0, &t);
        return t;
    }
    void Tick() { ASSERT_TRUE(qn::test::TickOnManualClock(*engine, *clock_)); }
    // A tick, and the present it gives `target`.
    Presented TickAndShow(RecordingTarget& target) {
        // A pass asked for earlier (the first tick's) may begin only now and
        // still show the picture of before the tick. A pass that begins after
        // the tick has handed its pictures over shows them: ask for one (it
        // merges with the tick's own when that has not begun yet) and wait
        // until it has ended. The tick's pass and the one asked for may both
        // run, so it returns once the preview thread has waited with nothing
        // left to draw: no present of this tick comes after it.
        const size_t before = target.Count();
        Tick();
        const uint64_t begun = engine->PassesBegun();
        engine->AskForPass();
        EXPECT_TRUE(WaitFor([&] { return engine->PassesEnded() > begun; })) << "a pass a frame";
        const uint64_t idle = engine->IdleWaits();
        EXPECT_TRUE(WaitFor([&] { return engine->IdleWaits() > idle; })) << "the preview thread settles";
        EXPECT_GT(target.Count(), before) << "a present a frame";
        return target.Last();
    }
    // The picture on air from the next tick on: a media frame.
    void ShowMedia(const std::vector<uint8_t>& picture) {
        engine->SetMediaOn(true);
        MediaFrame f{};
        ASSERT_EQ(engine->Free(Engine::kRender0VideoPair).Peek(&f, 0), 1u);
        engine->Free(Engine::kRender0VideoPair).RemoveHead();
        std::memcpy(f.data, picture.data(), kFrameBytes);
        f.time = engine->State().now + F - kLead;
        f.sourceWidth = kW;
        f.sourceHeight = kH;
        ASSERT_EQ(engine->Filled(Engine::kRender0VideoPair).Push(f), 1u);
    }
    void ShowWindow(uint32_t index, RecordingTarget& target, int32_t x = 0, int32_t y = 0) {
        ASSERT_EQ(engine->VideoPreviewWindowSet(index, target.window(), x, y, kAreaW, kAreaH), 1u);
        ASSERT_EQ(engine->EnableVideoPreviewWindow(index), 1u);
    }
    void BarsOff() {
        ASSERT_EQ(engine->MediaSetVolumnShowBarMode(1, 0, nullptr), 1u);
        ASSERT_EQ(engine->MediaSetVolumnShowBarMode(2, 0, nullptr), 1u);
    }

    // A target that outlives the engine's threads (the preview thread may
    // present into it until the engine is closed).
    RecordingTarget& NewTarget(int32_t width, int32_t height) {
        targets.push_back(std::make_unique<RecordingTarget>(width, height));
        return *targets.back();
    }

    qn::test::FakeMediaGraphFactory graphs;
    std::vector<std::unique_ptr<RecordingTarget>> targets;  // destroyed after the engine
    std::unique_ptr<PreviewEngine> engine;
    bool began = false;
};

// ------------------------------------------------------------------ output preview

TEST_F(Previews, TheOutputPreviewShowsTheOutputAndTheSafeMargins) {
    Open();
    BarsOff();
    RecordingTarget& target = NewTarget(kAreaW, kAreaH);
    ShowWindow(0, target);
    const std::vector<uint8_t> picture = ColumnPicture();
    ShowMedia(picture);
    Presented p = TickAndShow(target);
    ASSERT_EQ(p.width, kAreaW);
    ASSERT_EQ(p.height, kAreaH);
    // Every row of the picture less 8 pixels at each side.
    const std::vector<uint32_t> row = ConvertedRow(&picture[kCropX * 2], kAreaW);
    for (int32_t y = 0; y < kAreaH; ++y) {
        for (int32_t x = 0; x < kAreaW; ++x) ASSERT_EQ(p.at(x, y), row[static_cast<size_t>(x)]) << x << "," << y;
    }

    // Margins of 7 percent (50 and 40), an inner frame of 620 x 496, two pixels thick.
    ASSERT_EQ(engine->EnableShowSafeMargins(), 1u);
    p = TickAndShow(target);
    const std::vector<uint32_t> pattern = ConvertedWord(CDirectDrawPreview::kSafeMarginPattern);
    for (int32_t y = 43; y <= 532; ++y) {
        for (int32_t x : {50, 51, 668, 669}) {
            ASSERT_EQ(p.at(x - kCropX, y - kCropY), pattern[static_cast<size_t>(x % 2)]) << x << "," << y;
        }
    }
    EXPECT_EQ(p.at(300 - kCropX, 300), row[300 - kCropX]) << "the picture inside the frame";
    EXPECT_EQ(p.at(30 - kCropX, 300), row[30 - kCropX]) << "and outside it";
    ASSERT_EQ(engine->DisableShowSafeMargins(), 1u);
    p = TickAndShow(target);
    EXPECT_EQ(p.at(50 - kCropX, 300), row[50 - kCropX]);
}

TEST_F(Previews, AToneAtTheReferenceLevelLightsTheLeftBarSevenDrawsLater) {
    // Both output threads pace themselves on the card clock, one period a step.
    Open(true, false, true);
    RecordingTarget& target = NewTarget(kAreaW, kAreaH);
    ShowWindow(0, target);
    engine->SetMediaOn(true);
    int64_t toneTime = EngineTime() - kLead;
    const double rms = engine->Reference();
    // Each draw shows the level set seven draws before, and the meters start
    // silent: 119 shows at the eighth draw at the earliest (one present a draw).
    int32_t shown = 0;
    for (int step = 0; step < 60 && shown != 119; ++step) {
        engine->QueueTone(&toneTime, rms);
        const size_t before = target.Count();
        AdvanceFrames(1);
        ASSERT_TRUE(target.WaitForCount(before + 1));
        shown = engine->ShownLevel(2);
    }
    ASSERT_EQ(shown, 119);
    // The level read may be the one the next draw shows; seven more draws of
    // the tone leave every level a draw can still show at 119.
    for (int step = 0; step < 8; ++step) {
        engine->QueueTone(&toneTime, rms);
        const size_t before = target.Count();
        AdvanceFrames(1);
        ASSERT_TRUE(target.WaitForCount(before + 1));
    }
    ASSERT_EQ(engine->ShownLevel(2), 119);
    EXPECT_EQ(engine->LitRows(2), 79) << "170 / 255 x 119";
    // The output frame under the bars.
    const std::vector<uint8_t> picture = engine->PreviewPicture(0);
    // The present is what the picture with both bars at 119 shows: the left bar
    // lit from its row 91 on.
    const Presented want = ShownAlone(picture, kH, true, 119);
    const Presented dim = ShownAlone(picture, kH, true, 0);
    const Presented p = target.Last();
    ASSERT_EQ(want.pixels.size(), p.pixels.size());
    // The bar's rows on show (the surface leaves out the picture's last 4 rows).
    const int32_t barTop = kH - 171 - kCropY;
    for (int32_t row = 0; row < kAreaH - barTop; ++row) {
        for (int32_t x = 16 - kCropX; x < 24 - kCropX; ++x) {
            ASSERT_EQ(p.at(x, barTop + row), want.at(x, barTop + row)) << "bar row " << row;
        }
    }
    // Lit from bar row 91 (170 - 79) on; row 88 is still dim.
    EXPECT_NE(p.at(12, barTop + 91), dim.at(12, barTop + 91)) << "row 91 is lit";
    EXPECT_EQ(p.at(12, barTop + 88), dim.at(12, barTop + 88)) << "row 88 is not";
    // The meters start silent and each draw shows the level set seven draws
    // before: no earlier present than the eighth has the bar lit.
    for (std::size_t i = 0; i < 7; ++i) {
        const Presented early = target.At(i);
        ASSERT_EQ(early.pixels.size(), p.pixels.size());
        EXPECT_EQ(early.at(12, barTop + 91), dim.at(12, barTop + 91)) << "present " << i;
    }
}

TEST_F(Previews, TheInputPreviewShowsTheLiveInputWhileTheStreamIsDelayed) {
    Open(false, true);
    ASSERT_EQ(engine->CapturedStreamSetDelayTime(0, 10), 1u);
    ASSERT_EQ(engine->CapturedStreamEnableDelay(), 1u);
    RecordingTarget& target = NewTarget(kAreaW, kAreaH);
    ShowWindow(1, target);
    for (int i = 0; i < 5; ++i) {
        AdvanceFrames(1);
        ASSERT_TRUE(WaitFor([&] {
            return qn::cardsim::GetRingCounters(0, qn::cardsim::FpgaRing::VideoCapture, 0).count == 0 &&
                   engine->PreviewNumber(1) == static_cast<int>(engine->lastCounter.load() & 0xFFFF);
        }));
        const int live = static_cast<int>(engine->lastCounter.load() & 0xFFFF);
        const Presented p = TickAndShow(target);
        // The tick's clock step may bring the next input frame in before the pass.
        const int shown = ReadNumber(p);
        EXPECT_GE(shown, live) << "pass " << i << ": not the delayed frame";
        EXPECT_LE(shown, static_cast<int>(engine->lastCounter.load() & 0xFFFF)) << "pass " << i;
    }
    EXPECT_GT(engine->DelayHeld(), 0u) << "the stream runs through the delay line";
}

TEST_F(Previews, TheMediaPreviewShowsThePictureBeforeItsDveWindow) {
    Open();
    BarsOff();
    RecordingTarget& output = NewTarget(kAreaW, kAreaH);
    RecordingTarget& media = NewTarget(kAreaW, kAreaH);
    ShowWindow(0, output);
    ShowWindow(2, media);
    engine->SetMediaDve(QnRect{360, 288, 720, 576});
    std::vector<uint8_t> picture(kFrameBytes);
    qn::test::FillYuy2Frame(picture.data(), kW, kH, 0x5A5A);
    ShowMedia(picture);
    const size_t before = output.Count();
    const Presented m = TickAndShow(media);
    ASSERT_TRUE(output.WaitForCount(before + 1));
    EXPECT_EQ(ReadNumber(m), 0x5A5A) << "the whole picture";
    EXPECT_NE(ReadNumber(output.Last()), 0x5A5A) << "the output shows it in the lower right quarter only";
}

// ------------------------------------------------------------------ when nothing is drawn

TEST_F(Previews, NothingIsDrawnWhileTheVideoPlayLockHoldsTheOutput) {
    Open(false, false, true);
    RecordingTarget& target = NewTarget(kAreaW, kAreaH);
    ShowWindow(0, target);
    AdvanceFrames(1);
    ASSERT_TRUE(target.WaitForCount(1));
    ASSERT_EQ(engine->VideoPlayLock(), 1u);
    qn::os::Sleep(40);  // a pass that began before the lock was taken ends
    const size_t held = target.Count();
    AdvanceFrames(5);
    qn::os::Sleep(200);
    EXPECT_EQ(target.Count(), held) << "no output frame, no preview";
    ASSERT_EQ(engine->VideoPlayUnlock(), 1u);
    AdvanceFrames(1);
    EXPECT_TRUE(target.WaitForCount(held + 1));
}

TEST_F(Previews, NothingIsDrawnIntoAWindowSwitchedOffTakenAwayOrAfterTheClose) {
    Open();
    RecordingTarget& target = NewTarget(kAreaW, kAreaH);
    RecordingTarget& witness = NewTarget(kAreaW, kAreaH);  // shows that a pass ran
    ShowWindow(0, target);
    ShowWindow(2, witness);
    TickAndShow(target);
    const size_t shown = target.Count();

    ASSERT_EQ(engine->DisableVideoPreviewWindow(0), 1u);
    TickAndShow(witness);
    EXPECT_EQ(target.Count(), shown) << "switched off";
    ASSERT_EQ(engine->EnableVideoPreviewWindow(0), 1u);
    ASSERT_EQ(engine->VideoPreviewWindowSet(0, nullptr, 0, 0, kAreaW, kAreaH), 1u);
    TickAndShow(witness);
    EXPECT_EQ(target.Count(), shown) << "taken away";

    // A drawing area that lies beyond the client area draws nothing; the thread goes on.
    ShowWindow(0, target, kAreaW, 0);
    TickAndShow(witness);
    EXPECT_EQ(target.Count(), shown) << "outside the client area";
    ShowWindow(0, target);
    TickAndShow(target);
    const size_t beforeClose = target.Count();
    EXPECT_GT(beforeClose, shown) << "shown again";

    began = false;
    engine->End();
    ASSERT_EQ(engine->Close(1, 1), 1u);
    EXPECT_EQ(engine->RunningThreads(), 0);
    EXPECT_EQ(target.Count(), beforeClose) << "after the close";
}

// ------------------------------------------------------------------ bars in their own windows

TEST_F(Previews, BarsInTheirOwnWindowsDrawTheProgramAndInputMeters) {
    Open();
    RecordingTarget& program = NewTarget(20, 170);
    RecordingTarget& input = NewTarget(20, 170);
    ASSERT_EQ(engine->MediaSetVolumnShowBarMode(1, 1, program.window()), 1u);
    ASSERT_EQ(engine->CapturedStreamSetVolumnShowBarMode(1, 1, input.window()), 1u);
    EXPECT_EQ(engine->Switches().mediaWindow1, 1u);
    EXPECT_EQ(engine->Switches().mediaFrame1, 0u);
    EXPECT_EQ(engine->Switches().capturedWindow1, 1u);
    EXPECT_EQ(engine->Switches().capturedFrame1, 0u);
    const size_t inputBefore = input.Count();
    const Presented p = TickAndShow(program);
    ASSERT_TRUE(input.WaitForCount(inputBefore + 1));
    // A silent bar: the dim image of a 20 x 170 window bar.
    std::vector<uint32_t> dim(20 * 170);
    ASSERT_EQ(CAudioLevelMeter::BuildBar(reinterpret_cast<uint8_t*>(dim.data()), 0, 0, 20, 170), 1u);
    for (const Presented& shown : {p, input.Last()}) {
        ASSERT_EQ(shown.width, 20);
        ASSERT_EQ(shown.height, 170);
        for (int32_t y = 0; y < 170; ++y) ASSERT_EQ(shown.at(5, y), dim[static_cast<size_t>(y) * 20 + 5]) << y;
    }
}

TEST_F(Previews, ABarWindowWithoutSurfacesDrawsThroughTheSoftwarePath) {
    Open();
    RecordingTarget& program = NewTarget(20, 170);
    {
        qn::display::Faults f;
        f.failCreate = true;
        qn::test::DisplayFaultScope faults(f);
        ASSERT_EQ(engine->MediaSetVolumnShowBarMode(2, 1, program.window()), 1u);
    }
    const uint64_t blits = qn::display::GetCounters().blits;
    const Presented p = TickAndShow(program);
    EXPECT_EQ(qn::display::GetCounters().blits, blits) << "no surface drew it";
    EXPECT_EQ(p.width, 20);
}

TEST_F(Previews, TheBarSettersRefuseWhatTheyCannotShow) {
    Open();
    RecordingTarget& low = NewTarget(20, 15);  // under 16 rows
    struct Row {
        bool captured;
        uint32_t channel, mode;
        QnWindow window;
    };
    const Row rows[] = {
        {false, 1, 1, nullptr}, {true, 1, 2, nullptr}, {false, 3, 5, nullptr},      {true, 0, 0, nullptr},
        {false, 1, 4, nullptr}, {true, 2, 7, nullptr}, {false, 1, 1, low.window()}, {true, 1, 2, low.window()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.captured) + " " + std::to_string(r.channel) + " " + std::to_string(r.mode));
        const uint32_t got = r.captured ? engine->CapturedStreamSetVolumnShowBarMode(r.channel, r.mode, r.window)
                                        : engine->MediaSetVolumnShowBarMode(r.channel, r.mode, r.window);
        EXPECT_EQ(got, 0u);
    }
    // The failed Configure cleared both switches of channel 1 (the others were refused before).
    EXPECT_EQ(engine->Switches().mediaWindow1, 0u);
    EXPECT_EQ(engine->Switches().mediaFrame1, 0u);
    EXPECT_EQ(engine->Switches().capturedWindow1, 0u);
    EXPECT_EQ(engine->Switches().capturedFrame1, 0u);
    EXPECT_EQ(engine->MediaSetVolumnShowBarMode(1, 6, nullptr), 1u);
    EXPECT_EQ(engine->Switches().mediaFrame1, 1u);
    EXPECT_EQ(engine->EnableVideoPreviewWindow(3), 0u);
    EXPECT_EQ(engine->VideoPreviewWindowSet(3, nullptr, 0, 0, 10, 10), 0u);
}

TEST_F(Previews, APreviewWindowKeepsItsOldAreaWhenItsBuffersCannotBeHad) {
    Open();
    RecordingTarget& target = NewTarget(kAreaW, kAreaH);
    ShowWindow(0, target);
    CDirectDrawPreview::ReplaceWorkAllocator([](std::size_t, std::size_t) -> void* { return nullptr; });
    EXPECT_EQ(engine->VideoPreviewWindowSet(0, target.window(), 0, 0, 3000, 2000), 0u);
    CDirectDrawPreview::ReplaceWorkAllocator(nullptr);
    TickAndShow(target);  // the new area would not fit the client area: drawn at the old one
}

// The largest buffer the software path asked for since the last reset.
std::atomic<std::size_t> g_largestWorkBuffer{0};
void* CountingWorkAllocator(std::size_t bytes, std::size_t alignment) {
    std::size_t seen = g_largestWorkBuffer.load();
    while (bytes > seen && !g_largestWorkBuffer.compare_exchange_weak(seen, bytes)) {
    }
    return qn::os::AlignedAlloc(bytes, alignment);
}

TEST_F(Previews, AnAreaBeyondTheClientAreaIsClampedToItAndItsBuffersToWhatIsDrawn) {
    Open();
    BarsOff();
    RecordingTarget& target = NewTarget(kAreaW, kAreaH);
    struct Row {
        const char* name;
        int32_t x, y, width, height;
        FrameSize stored;
    };
    const Row rows[] = {
        {"-1 x -1: the whole client area", 0, 0, -1, -1, {kAreaW, kAreaH}},
        {"beyond the largest area", 0, 0, 5000, 4000, {kAreaW, kAreaH}},
        {"from (16, 8) on, wider and higher than the window", 16, 8, 3000, 2000, {kAreaW - 16, kAreaH - 8}},
        {"a negative size from (100, 50)", 100, 50, -5, -5, {kAreaW - 100, kAreaH - 50}},
        {"inside: kept as it is", 10, 10, 320, 240, {320, 240}},
        {"a corner beyond the window: nothing to draw", kAreaW + 5, 0, -1, 100, {0, 100}},
    };
    CDirectDrawPreview::ReplaceWorkAllocator(&CountingWorkAllocator);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        g_largestWorkBuffer.store(0);
        ASSERT_EQ(engine->VideoPreviewWindowSet(0, target.window(), r.x, r.y, r.width, r.height), 1u);
        EXPECT_TRUE(engine->StoredArea(0) == r.stored) << engine->StoredArea(0).cx << " x " << engine->StoredArea(0).cy;
        // The filtered picture, then the area in YUYV and in BGRA: never more than the window holds.
        EXPECT_LE(g_largestWorkBuffer.load(), std::max<std::size_t>(CDirectDrawPreview::kFilteredBytes,
                                                                    static_cast<std::size_t>(kAreaW) * kAreaH * 4));
    }
    CDirectDrawPreview::ReplaceWorkAllocator(nullptr);
    // The whole client area is drawn, where the old largest area was not.
    ASSERT_EQ(engine->VideoPreviewWindowSet(0, target.window(), 0, 0, -1, -1), 1u);
    ASSERT_EQ(engine->EnableVideoPreviewWindow(0), 1u);
    const Presented p = TickAndShow(target);
    EXPECT_EQ(p.width, kAreaW);
    EXPECT_EQ(p.height, kAreaH);
    // Without a window the area has no room and takes no large buffers.
    ASSERT_EQ(engine->VideoPreviewWindowSet(0, nullptr, 0, 0, -1, -1), 1u);
    EXPECT_TRUE(engine->StoredArea(0) == (FrameSize{0, 0}));
}

TEST_F(Previews, AnOverlayClientHasNoPreviewsOrBars) {
    Open();
    RecordingTarget& target = NewTarget(kAreaW, kAreaH);
    RecordingTarget& bar = NewTarget(20, 170);
    PreviewEngine client(board);
    client.SetOpenMode(2);
    ASSERT_EQ(client.Open(0, 0), 1u);
    struct Row {
        const char* name;
        std::function<uint32_t(Engine&)> call;
    };
    const Row rows[] = {
        {"VideoPreviewWindowSet", [&](Engine& e) { return e.VideoPreviewWindowSet(0, target.window(), 0, 0, 64, 48); }},
        {"EnableVideoPreviewWindow", [](Engine& e) { return e.EnableVideoPreviewWindow(0); }},
        {"DisableVideoPreviewWindow", [](Engine& e) { return e.DisableVideoPreviewWindow(0); }},
        {"EnableShowSafeMargins", [](Engine& e) { return e.EnableShowSafeMargins(); }},
        {"DisableShowSafeMargins", [](Engine& e) { return e.DisableShowSafeMargins(); }},
        {"MediaSetVolumnShowBarMode", [&](Engine& e) { return e.MediaSetVolumnShowBarMode(1, 1, bar.window()); }},
        {"CapturedStreamSetVolumnShowBarMode",
         [&](Engine& e) { return e.CapturedStreamSetVolumnShowBarMode(2, 5, nullptr); }},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.call(client), 0u) << r.name << " in the client";
        EXPECT_EQ(r.call(*engine), 1u) << r.name << " in the owner";
    }
}

// ------------------------------------------------------------------ without hardware

class PreviewsWithoutHardware : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PreviewsWithoutHardware, TheProgramBarsShowWithTheirSwitchesOff) {
    qn::test::FakeMediaGraphFactory graphs;
    qn::test::EngineTestBoard board;
    board.videoMode = GetParam();
    const int32_t height = GetParam() == 1 ? 576 : 480;
    RecordingTarget target(kW - 16, height - 8);  // outlives the engine
    PreviewEngine engine(&board);
    engine.SetOpenMode(1);
    engine.EnableSimulationMode();
    ASSERT_EQ(engine.Open(1, 1), 1u);
    ASSERT_EQ(engine.MediaSetVolumnShowBarMode(1, 0, nullptr), 1u);
    ASSERT_EQ(engine.MediaSetVolumnShowBarMode(2, 0, nullptr), 1u);
    ASSERT_EQ(engine.VideoPreviewWindowSet(0, target.window(), 0, 0, kW - 16, height - 8), 1u);
    ASSERT_EQ(engine.EnableVideoPreviewWindow(0), 1u);
    std::vector<uint8_t> picture(static_cast<size_t>(kW) * height * 2);
    CMemOps::Fill128(reinterpret_cast<uint32_t*>(picture.data()), qn::test::kBlackWord,
                     static_cast<uint32_t>(picture.size() / 4));
    engine.HandOverPreview(0, picture.data(), picture.size());
    ASSERT_TRUE(target.WaitForCount(1));
    const Presented p = target.Last();
    const Presented want = ShownAlone(picture, height, true, 0);
    const Presented bare = ShownAlone(picture, height, false, 0);
    ASSERT_EQ(p.pixels.size(), want.pixels.size());
    EXPECT_TRUE(p.pixels == want.pixels) << "both bars over the picture";
    // The bars stand on the picture's bottom edge.
    const int32_t row = height - 171 + 155 - kCropY;
    EXPECT_NE(p.at(16 - kCropX, row), bare.at(16 - kCropX, row));
    EXPECT_NE(p.at(32 - kCropX, row), bare.at(32 - kCropX, row));
    EXPECT_EQ(engine.Close(1, 1), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rasters, PreviewsWithoutHardware, ::testing::Values(1u, 0u));

}  // namespace
