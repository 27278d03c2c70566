// The video renderer's settings changed from other threads while samples
// stream through it (over a scripted exchange): every setting and getter of
// its private interface, connection types and frame rates, from two threads,
// against a stream of samples; every frame handed over stays whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/filters/CadenceRig.h"
#include "tests/filters/RendererRig.h"

namespace {

using namespace qn::filters;
using namespace qn::filters::test;

// Streams 300 samples through a connected, running renderer while two threads keep rewriting its
// settings and a third toggles suspension. All of them share the rig's one renderer and stop on
// one atomic flag. The frames handed over are examined only once those threads have been joined,
// so the checks look for torn or mismatched geometry, not for particular settings.
constexpr REFERENCE_TIME F = 400000;

void ChangeSettings(IQuarnelVideoRenderer* r, CQuarnelVideoRenderer* renderer, int round) {
    const MosaicBlock blocks[3] = {{0, 1, 0, 1, 2, 2}, {2, 3, 2, 3, 2, 2}, {4, 5, 4, 5, 2, 2}};
    r->SetSourceRect(round % 2 == 0 ? RECT{0, 0, 0, 0} : RECT{8, 8, 200, 200});
    r->SetDestRect(RECT{round % 16, 0, 720, 576});
    r->SetCopyMode(round % 3 == 0 ? 0 : 1);
    r->SetRenderChannel(round % 3);
    r->SetTimeBase(round, 0);
    r->SetFrameRate(round % 4 == 0 ? kRate2997 : kRate25);
    r->SetSourceFormat(round % 5 == 0 ? 71 : 1);
    r->SetVideoStandard(round % 7 == 0 ? 0 : 1);
    r->SetStreamDuration(round % 2 == 0 ? 0 : 100 * F, 0);
    r->SetPlayRange(0, 0, round * F, 0, F, 0);
    r->EnableRangeEnd(round % 2);
    // The count runs from 0 to 3, so it never exceeds the three blocks, and every fourth round
    // passes none.
    r->SetMosaicRectangles(blocks, static_cast<uint32_t>(round % 4));
    r->SetOutputPath(1 + round % 2);
    r->SetCardIndex(round % 2);
    r->SetScheduleMode(0);
    int32_t streaming = 0;
    int64_t last = 0;
    int32_t busy = 0;
    r->GetStreamingState(&streaming, &last);
    r->GetRenderBusy(&busy);
    AM_MEDIA_TYPE type{};
    // The format block belongs to the caller after a successful call, so it is freed each round.
    if (r->GetMediaType(&type) == 0) FreeMediaType(type);
    if (round % 10 == 0) {
        // Only the frame time varies; the picture stays 352x288, which the final size checks rely
        // on.
        const CMediaType t = PictureType(352, 288, round % 20 == 0 ? kFrameTime2997 : F);
        renderer->SetMediaType(&t);
    }
}

TEST(VideoRendererThreads, SettingsChangeWhileSamplesStream) {
    RendererRig rig;
    ASSERT_EQ(rig.Connect(PictureType(352, 288)), S_OK);
    rig.Run();
    std::atomic<bool> done{false};
    std::vector<std::thread> changers;
    for (int t = 0; t < 2; ++t) {
        changers.emplace_back([&, t] {
            // One thread takes even rounds and the other odd, so they contend with opposite
            // values: the even one always sets an empty source rectangle, the odd one 8,8,200,200.
            for (int round = t; !done.load(); round += 2) ChangeSettings(rig.control, rig.renderer, round);
        });
    }
    std::thread suspender([&] {
        for (int k = 0; !done.load(); ++k) {
            rig.control->SetRenderSuspended(k % 8 == 7);
            std::this_thread::yield();
        }
    });
    for (int k = 0; k < 300; ++k) ASSERT_EQ(rig.source->DeliverAt(k, k * F), S_OK);
    // Must precede the joins, since the loops end only on this flag.
    done = true;
    for (std::thread& t : changers) t.join();
    suspender.join();
    // The last toggle may have left rendering suspended.
    rig.control->SetRenderSuspended(0);
    const auto got = rig.script.HandOvers();
    // Without a frame the loop below would pass vacuously.
    EXPECT_GT(got.size(), 0u);
    for (const HandOver& h : got) {
        EXPECT_EQ(h.record.sourceWidth, 352);
        EXPECT_EQ(h.record.sourceHeight, 288);
        EXPECT_EQ(h.record.size, 829440u);
        EXPECT_LE(h.record.source.right, 352);
        EXPECT_LE(h.record.source.bottom, 288);
    }
    rig.Stop();
}

}  // namespace
