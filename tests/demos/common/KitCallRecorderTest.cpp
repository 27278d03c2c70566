// The recorder of kit calls: what it writes for each kind of argument, the
// forwarding to the inner table and replaced calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/demos/common/KitCallRecorder.h"

namespace {

using qn::demo::KitCalls;
using qn::demo::test::KitCallRecorder;

// Packs both arguments of the last forwarded open into one number, mode * 100 + card, so a dropped
// or swapped argument shows: mode 0x8001 with card 1 leaves 3276901.
uint32_t g_opened = 0;
uint32_t FakeOpen(uint32_t mode, uint32_t card) {
    g_opened = mode * 100 + card;
    // Differs from the 0 that a replaced open returns below, so the result alone tells which
    // function ran.
    return 7;
}

TEST(KitCallRecorder, WritesEachArgumentKindAndForwards) {
    // Only the open call gets a function here, which is why the other calls made in this test are
    // replaced before they are used.
    KitCalls inner;
    inner.Quarnel_OpenCard = &FakeOpen;
    KitCallRecorder recorder(inner);
    const KitCalls& kit = recorder.Table();

    EXPECT_EQ(kit.Quarnel_OpenCard(0x8001, 1), 7u) << "forwarded";
    EXPECT_EQ(g_opened, 0x8001u * 100 + 1);

    recorder.ReplaceResult<&KitCalls::Quarnel_MediaSetRate>(1u);
    recorder.ReplaceResult<&KitCalls::Quarnel_SetVideoSourceEx>(1u);
    recorder.ReplaceResult<&KitCalls::Quarnel_VideoPreviewWindowSet>(1u);
    recorder.ReplaceResult<&KitCalls::Quarnel_GetSerialNumber>(0u);
    recorder.ReplaceResult<&KitCalls::Quarnel_CgSetRectangle>(0u);
    recorder.ReplaceResult<&KitCalls::Quarnel_Render0RenderOneVideoFrame>(0u);
    recorder.ReplaceResult<&KitCalls::Quarnel_CloseEndOfFilePlaybackEvent>(1u);
    kit.Quarnel_MediaSetRate(1.5, 0);
    kit.Quarnel_SetVideoSourceEx(10, L"PCIe HD Capture Device", 0);
    kit.Quarnel_SetVideoSourceEx(10, nullptr, 0);
    // Only the address matters: the parameter is a void*, so it is written as a window, and the
    // null in the next call as "null".
    int anchor = 0;
    kit.Quarnel_VideoPreviewWindowSet(0, &anchor, 0, -1, 360, 288, 2);
    kit.Quarnel_VideoPreviewWindowSet(0, nullptr, 0, 0, 0, 0, 2);
    // Constness of the declared parameter picks the word: this pointer is written as "out", the
    // const pixels below as "in".
    uint32_t serial = 0;
    kit.Quarnel_GetSerialNumber(&serial, 0);
    const uint32_t pixels[1] = {0};
    kit.Quarnel_CgSetRectangle(0, 0, 1, 1, pixels, 0);
    kit.Quarnel_Render0RenderOneVideoFrame(MediaFrame{}, 0);
    kit.Quarnel_CloseEndOfFilePlaybackEvent(QnHandle{12345}, 3);

    // The whole list is compared, so order counts too; the open comes first, its mode 0x8001 in
    // decimal.
    const std::vector<std::string> expected = {
        "Quarnel_OpenCard(32769, 1)",
        "Quarnel_MediaSetRate(1.5, 0)",
        "Quarnel_SetVideoSourceEx(10, \"PCIe HD Capture Device\", 0)",
        "Quarnel_SetVideoSourceEx(10, null, 0)",
        "Quarnel_VideoPreviewWindowSet(0, " + qn::demo::test::WindowArgument(&anchor) + ", 0, -1, 360, 288, 2)",
        "Quarnel_VideoPreviewWindowSet(0, null, 0, 0, 0, 0, 2)",
        "Quarnel_GetSerialNumber(out, 0)",
        "Quarnel_CgSetRectangle(0, 0, 1, 1, in, 0)",
        "Quarnel_Render0RenderOneVideoFrame(frame, 0)",
        "Quarnel_CloseEndOfFilePlaybackEvent(12345, 3)",
    };
    EXPECT_EQ(recorder.Journal().Calls(), expected);
}

TEST(KitCallRecorder, ReplacedCallsWriteOutputsAndCanBeRestored) {
    KitCalls inner;
    inner.Quarnel_OpenCard = &FakeOpen;
    // Replacements are static per call, not per recorder; the constructor and destructor clear
    // them, so none carries over from another test.
    KitCallRecorder recorder(inner);
    recorder.Replace<&KitCalls::Quarnel_GetTotalCardNumber>([](uint32_t* count) {
        *count = 3;
        return 1u;
    });
    recorder.ReplaceResult<&KitCalls::Quarnel_OpenCard>(0u);
    uint32_t count = 0;
    EXPECT_EQ(recorder.Table().Quarnel_GetTotalCardNumber(&count), 1u);
    EXPECT_EQ(count, 3u);
    // Cleared first because a forwarded open(1, 0) would set it to 100.
    g_opened = 0;
    EXPECT_EQ(recorder.Table().Quarnel_OpenCard(1, 0), 0u);
    EXPECT_EQ(g_opened, 0u) << "the inner call is not made";
    recorder.Restore<&KitCalls::Quarnel_OpenCard>();
    EXPECT_EQ(recorder.Table().Quarnel_OpenCard(1, 0), 7u);
    EXPECT_EQ(recorder.Journal().Count("Quarnel_OpenCard(1, 0)"), 2u) << "replaced calls are written too";
}

}  // namespace
