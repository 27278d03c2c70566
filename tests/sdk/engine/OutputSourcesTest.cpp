// Output sources and transition settings on the simulated card with the
// scripted graph manager: the captured stream from the card's input or a
// capture device (up to 1920x1080), a device that does not start, the
// crossbar page, the transition effect's duration and trigger, and writing to
// the card switched off.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sdk/base/MemOps.h"
#include "sdk/engine/FadeEffect.h"
#include "tests/sdk/engine/MediaEngineFixture.h"
#include "tests/support/SimTestEnv.h"

// Each test sets the video source or a transition setting through the engine's own calls, then
// reads the outcome from three places: the engine's state, the record counts of the free and
// filled queues, and the journal of calls that reached the scripted graph manager. Results
// scripted on the fake stay until set again, and engine state carries over from step to step
// within a test, so the order of the calls matters.
QN_SIM_TEST_ENVIRONMENT("outsrc", 1);

namespace {

using Engine = CPlayCardMainFunc;
// Both words have the top bit set, unlike the card inputs 0 and 1 used below. Selecting the first
// gives a 1280x720 capture size, the second 1920x1080.
constexpr uint32_t kDevice720 = 0x80000005u;
constexpr uint32_t kDevice1080 = 0x80000006u;

class OutputSources : public MediaEngineTest {
protected:
    // Moves n free records of a pair into its filled queue, as a capture path does.
    void Fill(uint32_t pair, uint32_t n) {
        // Peek leaves the record at the head, so RemoveHead has to follow it; otherwise the record
        // would be in both queues and Records would count it twice.
        for (uint32_t i = 0; i < n; ++i) {
            MediaFrame f{};
            ASSERT_EQ(engine->Free(pair).Peek(&f, 0), 1u);
            engine->Free(pair).RemoveHead();
            ASSERT_EQ(engine->Filled(pair).Push(f), 1u);
        }
    }
    // A record that is in neither queue, such as one lent to a producer, is not counted.
    uint32_t Records(uint32_t pair) { return engine->Free(pair).GetCount() + engine->Filled(pair).GetCount(); }
};

TEST_F(OutputSources, CyclesBetweenCardInputAndDeviceKeepEveryRecord) {
    const size_t pages = qn::os::PageAllocationCount();
    for (int i = 0; i < 10; ++i) {
        // Records not given back would soon run out: with 8 in the pair and 3 taken per cycle, the
        // third Fill would find only 2 left and fail.
        Fill(Engine::kRenderCaptureVideoPair, 3);
        ASSERT_EQ(engine->SetVideoSourceEx(i % 2 ? kDevice720 : kDevice1080, L"hdmi"), 1u);
        EXPECT_EQ(engine->Filled(Engine::kRenderCaptureVideoPair).GetCount(), 0u) << "no stale device frame";
        EXPECT_EQ(engine->CaptureSize(), i % 2 ? (FrameSize{1280, 720}) : (FrameSize{1920, 1080}));
        Fill(Engine::kCapturedVideoPair, 2);
        ASSERT_EQ(engine->SetVideoSourceEx(0, L""), 1u);
        EXPECT_EQ(engine->Filled(Engine::kCapturedVideoPair).GetCount(), 0u) << "no stale card frame";
        EXPECT_EQ(engine->CaptureSize(), (FrameSize{720, 576}));
    }
    EXPECT_EQ(Records(Engine::kCapturedVideoPair), 8u);
    EXPECT_EQ(Records(Engine::kRenderCaptureVideoPair), 8u);
    EXPECT_EQ(qn::os::PageAllocationCount(), pages);
    // Even cycles pick the 1920x1080 device, so five of the ten starts carry that size, while each
    // return to the card input stops the graph once.
    EXPECT_EQ(factory.journal.Count("manager.CaptureGraphStart hdmi 1920 1080"), 5u);
    EXPECT_EQ(factory.journal.Count("manager.CaptureGraphStop"), 10u);
    EXPECT_EQ(engine->captureStops.load(), 10);
    EXPECT_EQ(engine->captureStarts.load(), 10);
}

TEST_F(OutputSources, TheSameWordOrACardInputChangeTouchNothing) {
    EXPECT_EQ(engine->SetVideoSourceEx(0, L""), 1u);
    EXPECT_EQ(engine->SetVideoSourceEx(1, L""), 1u) << "another card input: the board switches it";
    EXPECT_EQ(engine->VideoSource(), 0u);
    ASSERT_EQ(engine->SetVideoSourceEx(kDevice720, L"hdmi"), 1u);
    // Clearing here leaves in the journal only what the repeated selection does, not the first
    // start.
    factory.journal.Clear();
    EXPECT_EQ(engine->SetVideoSourceEx(kDevice720, L"hdmi"), 1u);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(engine->captureStops.load(), 1);
}

TEST_F(OutputSources, ADeviceThatDoesNotStartRestoresTheCardInput) {
    fake->SetResult("CaptureGraphStart", 0);
    EXPECT_EQ(engine->SetVideoSourceEx(kDevice1080, L"hdmi"), 0u);
    EXPECT_EQ(engine->VideoSource(), 0u);
    EXPECT_EQ(engine->CaptureSize(), (FrameSize{720, 576}));
    EXPECT_EQ(engine->captureStops.load(), 1);
    // The card capture had already been stopped when the device failed, hence one stop and one
    // matching start.
    EXPECT_EQ(engine->captureStarts.load(), 1) << "card capture restarted";
    // Without hardware no device is taken.
    engine->SetSimulation(true);
    // The start is scripted to succeed again, so the refusal below can come only from simulation.
    fake->SetResult("CaptureGraphStart", 1);
    EXPECT_EQ(engine->SetVideoSourceEx(kDevice720, L"hdmi"), 0u);
    EXPECT_EQ(engine->VideoSource(), 0u);
}

TEST_F(OutputSources, CrossbarPageOnlyForADevice) {
    // The 5 is only a marker: getting 0 on the card input and 5 on the device shows when the
    // manager's answer is passed through.
    fake->SetResult("CaptureShowCrossbarProperty", 5);
    EXPECT_EQ(engine->HDMICaptureShowCrossbarProperty(), 0u);
    ASSERT_EQ(engine->SetVideoSourceEx(kDevice1080, L"hdmi"), 1u);
    EXPECT_EQ(engine->HDMICaptureShowCrossbarProperty(), 5u);
}

TEST_F(OutputSources, DeviceFramesReachTheOutputAtTheirSize) {
    ASSERT_TRUE(engine->Begin());
    // Both sizes go through one Begin and End, so the output has to follow a size change between
    // two ticks.
    for (const uint32_t word : {kDevice720, kDevice1080}) {
        ASSERT_EQ(engine->SetVideoSourceEx(word, L"hdmi"), 1u);
        const FrameSize size = engine->CaptureSize();
        MediaFrame f{};
        ASSERT_EQ(engine->RenderCaptureGetVideoFrameBuffer(&f), 1u);
        // Two pixels share one 32-bit word, so the count is half the pixels: 1280 x 720 / 2 =
        // 460800 words.
        CMemOps::Fill128(static_cast<uint32_t*>(f.data), 0x80EB80EBu, static_cast<uint32_t>(size.cx * size.cy / 2));
        f.time = 0;
        ASSERT_EQ(engine->RenderCaptureRenderOneVideoFrame(f), 1u);
        ASSERT_TRUE(engine->Tick());
        // Equal pointers show that the output holds the very buffer handed in, not a copy of its
        // pixels.
        EXPECT_EQ(engine->State().captured.data, f.data);
        EXPECT_EQ(engine->State().capturedSize, size);
    }
    engine->End();
}

TEST_F(OutputSources, TransitionDurationAndTrigger) {
    EXPECT_EQ(engine->VideoStreamSetTransformEffectDuration(101), 0u);
    EXPECT_EQ(engine->TransformDuration(), 100u);
    ASSERT_EQ(engine->VideoStreamSetTransformEffectDuration(0), 1u);
    EXPECT_EQ(engine->TransformDuration(), 0u);
    // With no duration the fade covers its whole range of 255 in a single step.
    EXPECT_EQ(engine->FadeEffect()->Step(), 255);

    // Only a hand-started transition over played files is triggered.
    ASSERT_EQ(engine->VideoStreamSetTransformMode(1), 1u);
    engine->SetMediaOn(true);
    // The call returns 1 even when it sets no trigger, so the flag has to be checked separately.
    EXPECT_EQ(engine->VideoStreamTriggerTransform(), 1u);
    EXPECT_FALSE(engine->TransformTrigger());
    ASSERT_EQ(engine->VideoStreamSetTransformMode(2), 1u);
    engine->SetMediaOn(false);
    EXPECT_EQ(engine->VideoStreamTriggerTransform(), 1u);
    EXPECT_FALSE(engine->TransformTrigger());
    engine->SetMediaOn(true);
    // A level part of the way down makes the reset to 255 visible.
    engine->FadeEffect()->SetLevel(50);
    EXPECT_EQ(engine->VideoStreamTriggerTransform(), 1u);
    EXPECT_TRUE(engine->TransformTrigger());
    EXPECT_EQ(engine->FadeEffect()->Level(), 255) << "the fade starts again";
}

TEST(OutputSourcesMatting, AHandStartedTriggerOverPlayedFilesReachesTheMattingLibraryOnce) {
    // The board is declared before the engine that points to it, so it is destroyed after it.
    qn::test::EngineTestBoard board;
    qn::test::MediaEngine engine(&board);
    ASSERT_TRUE(engine.Begin());
    ASSERT_EQ(engine.SetVideoOverlayMode(3), 1u);  // the matting fake beside the test
    engine.SetMediaOn(true);
    ASSERT_EQ(engine.VideoStreamSetTransformMode(1), 1u);
    ASSERT_EQ(engine.VideoStreamTriggerTransform(), 1u);
    engine.TakeSettings();
    EXPECT_FALSE(engine.State().settings.transformTrigger) << "mode 1 reaches nothing";
    ASSERT_EQ(engine.VideoStreamSetTransformMode(2), 1u);
    ASSERT_EQ(engine.VideoStreamTriggerTransform(), 1u);
    engine.TakeSettings();
    EXPECT_TRUE(engine.State().settings.transformTrigger);
    // The first take consumed the request; a second take without a new trigger must find none.
    engine.TakeSettings();
    EXPECT_FALSE(engine.State().settings.transformTrigger) << "once";
    engine.End();
}

TEST_F(OutputSources, WritingToTheCardSwitchedOff) {
    // Switching off comes first, so the later check for on cannot pass merely because the flag was
    // never changed.
    ASSERT_EQ(engine->SetPlayBackWriteCardDisable(), 1u);
    EXPECT_FALSE(engine->WriteCard());
    ASSERT_EQ(engine->SetPlayBackWriteCardEnable(), 1u);
    EXPECT_TRUE(engine->WriteCard());
}

}  // namespace
