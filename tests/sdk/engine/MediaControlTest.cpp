// Media playback control on the simulated card with the scripted graph
// manager: the operations that forward (one table), the cued file's open and
// picture window, play, seek and stream changes with their time base, the DVE
// windows, the mosaic blocks and the background picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sdk/base/MemOps.h"
#include "tests/sdk/engine/MediaEngineFixture.h"
#include "tests/support/SimTestEnv.h"

// Drives the engine's media operations and checks three things after a call: its result, the state
// the engine keeps, and the calls that reached the scripted manager. The manager's answers and
// files are scripted first, then the journal is cleared so that a comparison sees just the calls
// under test. The card's clock moves only when a test advances it, which lets a time read before
// an operation be compared exactly with the one the operation used. The last test builds its own
// engine on a board that gives no time.
QN_SIM_TEST_ENVIRONMENT("mediactl", 1);

namespace {

using qn::test::FakeMediaGraphManager;
using Engine = qn::test::MediaEngine;

// The other cells stay zero. An aspect of 0 by 0 stands for a file that states none, as the 352 by
// 288 file below does.
GraphFileInformation Shape(uint32_t ax, uint32_t ay, uint32_t w, uint32_t h) {
    GraphFileInformation r{};
    r.cells[GraphFileInformation::kAspectX] = ax;
    r.cells[GraphFileInformation::kAspectY] = ay;
    r.cells[GraphFileInformation::kPictureWidth] = w;
    r.cells[GraphFileInformation::kPictureHeight] = h;
    return r;
}

// Right and bottom are compared as edges, not sizes: a window of 100 by 50 at 8, 6 is {8, 6, 108,
// 56}.
bool Same(const QnRect& a, const QnRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives the address in decimal, the form in which the fake manager journals pointers, so equal
// strings prove that the caller's own pointer was passed on.
std::string Ptr(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

class MediaControl : public MediaEngineTest {};

TEST_F(MediaControl, ForwardingOperationsPassTheirArgumentsAndResultThrough) {
    // The table below captures these by reference and stores their addresses as text, so they must
    // stay in place while it is used.
    MediaTimeCode a{}, b{};
    uint32_t status = 0;
    GraphFileInformation info{};
    struct Forward {
        const char* name;  // the manager's operation
        std::function<uint32_t(Engine&)> call;
        std::string args;  // what the manager sees
    };
    // The lambdas take the engine as a parameter so that the same rows can run again on a second
    // engine. Rates appear with six decimals because the fake formats them with std::to_string.
    // The DVD audio row uses 2 because the index already stored, 0, would not be forwarded.
    const std::vector<Forward> table = {
        {"MediaPause", [](Engine& e) { return e.MediaPause(); }, ""},
        {"MediaStop", [](Engine& e) { return e.MediaStop(); }, ""},
        {"MediaNextPeek", [&](Engine& e) { return e.MediaNextPeek(&a, &b); }, Ptr(&a) + " " + Ptr(&b)},
        {"MediaPeek", [&](Engine& e) { return e.MediaPeek(&a, &b); }, Ptr(&a) + " " + Ptr(&b)},
        {"MediaNextSetRate", [](Engine& e) { return e.MediaNextSetRate(1.5); }, "1.500000"},
        {"MediaSetRate", [](Engine& e) { return e.MediaSetRate(0.5); }, "0.500000"},
        {"MediaGetStatus", [&](Engine& e) { return e.MediaGetStatus(&status); }, Ptr(&status)},
        {"MediaNextGetStatus", [&](Engine& e) { return e.MediaNextGetStatus(&status); }, Ptr(&status)},
        {"MediaGetTimeCode", [&](Engine& e) { return e.MediaGetTimeCode(&a); }, Ptr(&a)},
        {"GetAnalyzedMediaFileInformation",
         [&](Engine& e) { return e.GetAnalyzedMediaFileInformation(L"x.mpg", 3, &info); }, "x.mpg 3 " + Ptr(&info)},
        {"MediaSetAudioVolumn", [](Engine& e) { return e.MediaSetAudioVolumn(200); }, "200"},
        {"MediaNextSetAudioVolumn", [](Engine& e) { return e.MediaNextSetAudioVolumn(201); }, "201"},
        {"MediaSetAudioChannel", [](Engine& e) { return e.MediaSetAudioChannel(2); }, "2"},
        {"MediaNextSetAudioChannel", [](Engine& e) { return e.MediaNextSetAudioChannel(3); }, "3"},
        {"MediaSetContrast", [](Engine& e) { return e.MediaSetContrast(11); }, "11"},
        {"MediaSetBrightness", [](Engine& e) { return e.MediaSetBrightness(12); }, "12"},
        {"MediaSetHue", [](Engine& e) { return e.MediaSetHue(13); }, "13"},
        {"MediaSetSaturation", [](Engine& e) { return e.MediaSetSaturation(14); }, "14"},
        {"MediaNextSetContrast", [](Engine& e) { return e.MediaNextSetContrast(15); }, "15"},
        {"MediaNextSetBrightness", [](Engine& e) { return e.MediaNextSetBrightness(16); }, "16"},
        {"MediaNextSetHue", [](Engine& e) { return e.MediaNextSetHue(17); }, "17"},
        {"MediaNextSetSaturation", [](Engine& e) { return e.MediaNextSetSaturation(18); }, "18"},
        {"MediaNextSetDvdAudioIndex", [](Engine& e) { return e.MediaNextSetDvdAudioIndex(2); }, "2"},
        {"MediaNextSetDvdSubPictureIndex", [](Engine& e) { return e.MediaNextSetDvdSubPictureIndex(3); }, "3"},
        {"MediaSetDVDSubEnable", [](Engine& e) { return e.MediaSetDVDSubEnable(1); }, "1"},
        {"MediaNextSetDemultiplexerNumber", [](Engine& e) { return e.MediaNextSetDemultiplexerNumber(1); }, "1"},
        {"MediaSetDveDestWindow", [](Engine& e) { return e.MediaSetDveDestWindow(8, 6, 100, 50); }, "8 6 100 50"},
        {"MediaNextSetDveDestWindow", [](Engine& e) { return e.MediaNextSetDveDestWindow(2, 4, 60, 40); }, "2 4 60 40"},
    };
    // Each row gets its own answer, from 41 up. The fake answers 1 by default, so a fixed 1 or a
    // call that went to another operation would not match.
    uint32_t result = 40;
    for (const Forward& f : table) {
        fake->SetResult(f.name, ++result);
        factory.journal.Clear();
        EXPECT_EQ(f.call(*engine), result) << f.name;
        // The space is added only when there are arguments: "manager.MediaPause" but
        // "manager.MediaSetHue 13".
        const std::string want = std::string("manager.") + f.name + (f.args.empty() ? "" : " " + f.args);
        // Comparing the whole list also catches a second, unwanted call.
        EXPECT_EQ(Calls(), std::vector<std::string>{want}) << f.name;
    }
    // Without a manager (an overlay client's open) each gives 0.
    qn::test::MediaEngine client(board);
    client.SetOpenMode(2);
    ASSERT_EQ(client.Open(0, 0), 1u);
    for (const Forward& f : table) EXPECT_EQ(f.call(client), 0u) << f.name;
    // These three do more than forward, so they are not in the table, but they too must cope with
    // having no manager.
    EXPECT_EQ(client.MediaPlay(), 0u);
    EXPECT_EQ(client.MediaSwitch(), 0u);
    EXPECT_EQ(client.MediaNextOpen(L"a.mpg"), 0u);
}

TEST_F(MediaControl, NextOpenFitsThePictureAndAFailedOpenKeepsTheWindow) {
    fake->ScriptFile(L"wide.mpg", {"wide", 1, Shape(16, 9, 720, 576), {}, true});
    fake->ScriptFile(L"cif.mpg", {"cif", 1, Shape(0, 0, 352, 288), {}, true});
    // A 16:9 picture across 720 columns is 720 * 9 / 16 = 405 rows high. The spare 171 rows are
    // halved to 85 above, which puts the bottom edge at 85 + 405 = 490.
    ASSERT_EQ(engine->MediaNextOpen(L"wide.mpg"), 1u);
    EXPECT_TRUE(Same(engine->NextPictureWindow(), QnRect{0, 85, 720, 490}));
    EXPECT_TRUE(Same(engine->NextDveSource(), QnRect{0, 0, 0, 0}));
    // The video standard is set before the file is opened, so it has to be the first call.
    EXPECT_EQ(Calls()[0], "manager.MediaNextSetVideoStandard 1");
    // The fake has no such file, so the open itself fails and the window of the earlier file has
    // to survive.
    EXPECT_EQ(engine->MediaNextOpen(L"missing.mpg"), 0u);
    EXPECT_TRUE(Same(engine->NextPictureWindow(), QnRect{0, 85, 720, 490}));
    // The second way to fail: the file exists, but the manager refuses the video standard.
    fake->SetResult("MediaNextSetVideoStandard", 0);
    EXPECT_EQ(engine->MediaNextOpen(L"cif.mpg"), 0u);
    EXPECT_TRUE(Same(engine->NextPictureWindow(), QnRect{0, 85, 720, 490}));
    // With the refusal lifted the same file opens, which shows that the standard was what stopped
    // it.
    fake->SetResult("MediaNextSetVideoStandard", 1);
    ASSERT_EQ(engine->MediaNextOpen(L"cif.mpg"), 1u);
    // Without an aspect the picture's own size counts: 352 by 288 doubled is 704 by 576, centred
    // with (720 - 704) / 2 = 8 columns on each side.
    EXPECT_TRUE(Same(engine->NextPictureWindow(), QnRect{8, 0, 712, 576}));
}

TEST_F(MediaControl, PlayAndSeekStartTheStreamAtTheCardsTime) {
    // The values are start, stop and current position. Play takes current minus start as its start
    // position: 5 - 2 = 3 steps of 400000.
    fake->ScriptPositions({2 * 400000, 0, 5 * 400000}, {});
    const int64_t t = EngineTime();
    ASSERT_EQ(engine->MediaPlay(), 1u);
    EXPECT_EQ(engine->TimeBase(), std::make_pair(t, int64_t{3 * 400000}));
    // The start time goes to the manager before the graph plays, so the order of the two calls is
    // part of the check.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"manager.SetStartTime " + std::to_string(t), "manager.MediaPlay"}));

    // Moves the clock on so that t2 differs from t and a time left over from the play would be
    // noticed.
    AdvanceFrames(10);
    factory.journal.Clear();
    const int64_t t2 = EngineTime();
    ASSERT_EQ(engine->MediaSeek(MediaTimeCode{0, 0, 1, 2}, MediaTimeCode{0, 1, 0, 0}), 1u);
    // A seek counts from its new in point, so the start position goes back to 0.
    EXPECT_EQ(engine->TimeBase(), std::make_pair(t2, int64_t{0}));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"manager.SetStartTime " + std::to_string(t2),
                                                 "manager.MediaSeek 0 0 1 2 0 1 0 0"}));

    // A position before the in point plays nothing.
    fake->ScriptPositions({5 * 400000, 0, 4 * 400000}, {});
    factory.journal.Clear();
    // Current minus start is 4 - 5 = -1 step here, and a negative start position is refused.
    EXPECT_EQ(engine->MediaPlay(), 0u);
    // The start time being the last entry shows that no MediaPlay followed it.
    EXPECT_EQ(Calls().back(), "manager.SetStartTime " + std::to_string(t2));
}

TEST_F(MediaControl, AFailedSeekLeavesTheTimeBaseAndTheGraphsStartTime) {
    const int64_t t = EngineTime();
    ASSERT_EQ(engine->MediaSeek(MediaTimeCode{}, MediaTimeCode{}), 1u);
    ASSERT_EQ(engine->TimeBase(), std::make_pair(t, int64_t{0}));
    // 123 differs from the 0 that a successful seek stores, so a reset by the failing seek would
    // show.
    engine->SetTimeBase(t, 123);  // the stream went on from the seek
    // Sets the new time apart from t; otherwise the start time put back could not be told from the
    // one set for the seek.
    AdvanceFrames(10);
    const int64_t later = EngineTime();
    fake->SetResult("MediaSeek", 0);
    factory.journal.Clear();
    EXPECT_EQ(engine->MediaSeek(MediaTimeCode{0, 0, 3, 0}, MediaTimeCode{}), 0u);
    EXPECT_EQ(engine->TimeBase(), std::make_pair(t, int64_t{123}));
    // The renderers have the new start time while the graph seeks, and the old one back after.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"manager.SetStartTime " + std::to_string(later),
                                                 "manager.MediaSeek 0 0 3 0 0 0 0 0",
                                                 "manager.SetStartTime " + std::to_string(t)}));
}

TEST_F(MediaControl, DvdIndexRestartsTheTimeBaseOnlyWhenItChanges) {
    // Arbitrary marks that no real restart would produce, so an untouched time base can be
    // recognised.
    engine->SetTimeBase(77, 66);
    EXPECT_EQ(engine->MediaSetDvdAudioIndex(0), 1u);  // the stored index
    // The result alone proves little, since the manager would answer 1 as well; the empty journal
    // shows that it was not asked.
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(engine->TimeBase(), std::make_pair(int64_t{77}, int64_t{66}));
    const int64_t t = EngineTime();
    // An answer other than 1 separates the manager's result from the engine's own 1 for an
    // unchanged index.
    fake->SetResult("MediaSetDvdSubPictureIndex", 9);
    EXPECT_EQ(engine->MediaSetDvdSubPictureIndex(2), 9u);
    EXPECT_EQ(engine->TimeBase(), std::make_pair(t, int64_t{0}));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"manager.SetStartTime " + std::to_string(t),
                                                 "manager.MediaSetDvdSubPictureIndex 2"}));
    factory.journal.Clear();
    // Index 2 is stored by now, so the answer is 1 and not the scripted 9.
    EXPECT_EQ(engine->MediaSetDvdSubPictureIndex(2), 1u);
    EXPECT_EQ(engine->MediaNextSetDvdAudioIndex(0), 1u);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(MediaControl, NextSeekWithFirstFramePauseRunsPausesThenSeeks) {
    // With the pause enabled the cued graph has to run and be paused before the seek; the order of
    // the three calls is checked.
    ASSERT_EQ(engine->MediaEnableFirstFramePause(), 1u);
    EXPECT_EQ(engine->MediaNextSeek(MediaTimeCode{0, 0, 2, 0}, MediaTimeCode{0, 0, 9, 0}), 1u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"manager.MediaNextRun", "manager.MediaNextPause",
                                                 "manager.MediaNextSeek 0 0 2 0 0 0 9 0"}));
    // Disabling must remove both extra calls and leave the seek alone.
    ASSERT_EQ(engine->MediaDisableFirstFramePause(), 1u);
    factory.journal.Clear();
    EXPECT_EQ(engine->MediaNextSeek(MediaTimeCode{}, MediaTimeCode{}), 1u);
    EXPECT_EQ(Calls(), std::vector<std::string>{"manager.MediaNextSeek 0 0 0 0 0 0 0 0"});
}

TEST_F(MediaControl, DveWindowsOutsideTheFrameAreRefusedAndChangeNothing) {
    struct Row {
        const char* name;
        uint32_t x, y, w, h;
        bool inside;
    };
    // A window fits when x + w is at most 720 and y + h at most 576. The last two rows pass a sum
    // cut to 32 bits: 0xFFFFFF00 + 0x200 gives 256, and 16 + 0xFFFFFFF8 gives 8.
    const Row rows[] = {
        {"inside", 8, 6, 100, 50, true},
        {"the whole frame", 0, 0, 720, 576, true},
        {"at the bottom right corner", 620, 476, 100, 100, true},
        {"an empty window on the right edge", 720, 576, 0, 0, true},
        {"one column too wide", 0, 0, 721, 576, false},
        {"one row too low", 0, 1, 720, 576, false},
        {"beyond the right edge", 700, 0, 100, 100, false},
        {"x beyond the frame", 721, 0, 0, 0, false},
        {"y wrapping round in 32 bits", 0, 0xFFFFFF00u, 0, 0x200, false},
        {"width wrapping round in 32 bits", 16, 0, 0xFFFFFFF8u, 10, false},
    };
    // Two different answers, neither of them 1, tell which operation replied.
    fake->SetResult("MediaSetDveDestWindow", 7);
    fake->SetResult("MediaNextSetDveDestWindow", 9);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Read anew for each row, because every accepted row moves both windows and a refused one
        // must leave what the row before it set.
        const QnRect onAir = engine->MediaDveDestNow();
        const QnRect cued = engine->NextDveDest();
        const QnRect want{static_cast<int32_t>(r.x), static_cast<int32_t>(r.y), static_cast<int32_t>(r.x + r.w),
                          static_cast<int32_t>(r.y + r.h)};
        factory.journal.Clear();
        // The cued form goes first, while the window on air still has its old value; after the
        // other form the check that it was left alone would mean nothing.
        EXPECT_EQ(engine->MediaNextSetDveDestWindow(r.x, r.y, r.w, r.h), r.inside ? 9u : 0u);
        EXPECT_TRUE(Same(engine->NextDveDest(), r.inside ? want : cued));
        EXPECT_TRUE(Same(engine->MediaDveDestNow(), onAir)) << "the cued form leaves the window on air";
        EXPECT_EQ(engine->MediaSetDveDestWindow(r.x, r.y, r.w, r.h), r.inside ? 7u : 0u);
        EXPECT_TRUE(Same(engine->MediaDveDestNow(), r.inside ? want : onAir));
        EXPECT_TRUE(Same(engine->NextDveDest(), r.inside ? want : cued));
        // An accepted row makes one call for each form.
        EXPECT_EQ(Calls().size(), r.inside ? 2u : 0u) << "a refused window does not reach the graphs";
    }

    // Source windows need an opened file.
    EXPECT_EQ(engine->MediaSetDveSourceWindow(0, 0, 100, 100), 0u);
    EXPECT_EQ(engine->MediaNextSetDveSourceWindow(0, 0, 100, 100), 0u);
    fake->ScriptFile(L"a.mpg", {"a", 1, Shape(4, 3, 720, 576), {}, true});
    ASSERT_EQ(engine->MediaNextOpen(L"a.mpg"), 1u);
    // The open filled the cued graph; the swap puts it on air, where the source window's check
    // looks for an opened file.
    fake->SwapMediaGraphs();  // the file on air, without a switch of the engine
    ASSERT_EQ(fake->IsMediaOpened(), 1u);
    // The open and the swap were journalled too and would spoil the empty check below.
    factory.journal.Clear();
    // A huge x wrapped round to a small right edge in 32 bits.
    EXPECT_EQ(engine->MediaSetDveSourceWindow(0xFFFFFF00u, 0, 0x200, 8), 0u);
    // 600 + 121 = 721, one column past the picture's 720.
    EXPECT_EQ(engine->MediaSetDveSourceWindow(600, 0, 121, 8), 0u);
    EXPECT_TRUE(Same(engine->MediaDveSourceNow(), QnRect{0, 0, 0, 0}));
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(engine->MediaSetDveSourceWindow(10, 20, 300, 200), 1u);
    // Width and height become edges: 10 + 300 = 310 and 20 + 200 = 220.
    EXPECT_TRUE(Same(engine->MediaDveSourceNow(), QnRect{10, 20, 310, 220}));
    EXPECT_EQ(Calls(), std::vector<std::string>{"manager.MediaSetDveSourceWindow 10 20 300 200"});
}

TEST_F(MediaControl, MosaicBlocksFromRectangles) {
    // Fields are x, y, width, height and strength. The third rectangle is refused and is kept for
    // the partial failure further down.
    MosaicRectangle r[3] = {{10, 20, 200, 100, 1}, {0, 0, 300, 300, 255}, {620, 0, 100, 200, 255}};
    ASSERT_EQ(engine->MediaSetMosaicRectangles(r, 2), 1u);
    auto blocks = engine->Mosaic();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].top, 20u);
    // Block edges are inclusive, unlike those of the windows above: 20 + 100 - 1 = 119, and on the
    // right 10 + 200 - 1 = 209.
    EXPECT_EQ(blocks[0].bottom, 119u);
    EXPECT_EQ(blocks[0].left, 10u);
    EXPECT_EQ(blocks[0].right, 209u);
    EXPECT_EQ(blocks[0].cellWidth, 1u);
    // Strength 255 gives cells of 100 by 100, strength 1 cells one pixel wide.
    EXPECT_EQ(blocks[1].cellWidth, 100u);
    EXPECT_EQ(blocks[1].cellHeight, 100u);

    struct Refused {
        const char* name;
        MosaicRectangle rect;
    };
    // Each row breaks one rule. With inclusive edges 620 + 101 - 1 = 720 lies just past the last
    // column, 719. In the last row 0xFFFFFFF0 + 0x20 wraps to 16, which would look like a small
    // right edge.
    const Refused refused[] = {
        {"cell 100 on 100 pixels", {620, 0, 100, 200, 255}},
        {"reaching column 720", {620, 0, 101, 200, 1}},
        {"reaching row 576", {0, 476, 100, 101, 1}},
        {"strength above 255", {0, 0, 300, 300, 256}},
        {"no width", {5, 5, 0, 50, 1}},
        {"x wrapping round", {0xFFFFFFF0u, 0, 0x20, 50, 1}},
    };
    for (const Refused& c : refused) {
        MosaicRectangle one = c.rect;
        EXPECT_EQ(engine->MediaSetMosaicRectangles(&one, 1), 0u) << c.name;
        EXPECT_EQ(engine->Mosaic().size(), 2u) << c.name << ": a first rectangle that fails changes nothing";
    }
    // The third of three failing keeps the two before it.
    MosaicRectangle three[3] = {r[0], r[0], r[2]};
    EXPECT_EQ(engine->MediaSetMosaicRectangles(three, 3), 0u);
    blocks = engine->Mosaic();
    ASSERT_EQ(blocks.size(), 2u);
    // The count is 2 both before and after, so the cell width has to tell: the old second block
    // had 100, the new one has 1.
    EXPECT_EQ(blocks[1].cellWidth, 1u);
    // 101 rectangles and a null list: 0, no change; none switches the mosaic off.
    std::vector<MosaicRectangle> many(101, r[0]);
    // Every rectangle in the list is valid by itself, so it is the number of them that is refused.
    EXPECT_EQ(engine->MediaSetMosaicRectangles(many.data(), 101), 0u);
    EXPECT_EQ(engine->MediaSetMosaicRectangles(nullptr, 1), 0u);
    EXPECT_EQ(engine->Mosaic().size(), 2u);
    // A null list is accepted when the count is 0, since there is nothing to read.
    EXPECT_EQ(engine->MediaSetMosaicRectangles(nullptr, 0), 1u);
    EXPECT_TRUE(engine->Mosaic().empty());
}

TEST_F(MediaControl, BackgroundPictureGivesTheConversionsResult) {
    EXPECT_EQ(engine->MediaSetBackgroundPicture(nullptr), 0u);
    // One 32-bit value for each pixel of a full 720 by 576 frame.
    std::vector<uint32_t> bgra(720 * 576, 0xFFFFFFFFu);  // white
    ASSERT_EQ(engine->MediaSetBackgroundPicture(bgra.data()), 1u);
    // The result packs two pixels into a word, with a luma value in the lowest byte.
    const uint32_t word = engine->Background()[0];
    EXPECT_GT(word & 0xFF, 200u) << "the luma of white";
    // The last word of 720 * 576 / 2; in an all-white picture it equals the first only if the
    // conversion ran to the end.
    EXPECT_EQ(engine->Background()[720 * 576 / 2 - 1], word);
}

// A board without the card's clock: nothing that starts a stream from the
// card's time changes anything.
TEST(MediaControlWithoutCardTime, OperationsThatNeedTheTimeChangeNothing) {
    // Declared before the engine so that it outlives it: the manager writes to this journal when
    // it is deleted.
    qn::test::FakeMediaGraphFactory graphs;
    qn::test::EngineTestBoard board;
    Engine e(&board);
    e.SetOpenMode(1);
    ASSERT_EQ(e.Open(1, 1), 1u);
    int64_t t = 0;
    // The precondition of the whole test: the card's time cannot be read.
    ASSERT_EQ(e.GetCardTime(0, &t), 0u);
    auto& fake = e.Fake();
    fake.ScriptFile(L"b.mpg", {"b", 1, {}, {}, true});
    // Opening a cued file needs no time. It gives the switch below something to switch to, so its
    // failure comes from the clock.
    ASSERT_EQ(e.MediaNextOpen(L"b.mpg"), 1u);
    e.SetTimeBase(5, 6);
    graphs.journal.Clear();
    struct Case {
        const char* name;
        std::function<uint32_t()> call;
    };
    // The DVD rows use 1 because the stored index 0 would succeed without asking for the time.
    const Case cases[] = {
        {"play", [&] { return e.MediaPlay(); }},
        {"seek", [&] { return e.MediaSeek(MediaTimeCode{}, MediaTimeCode{}); }},
        {"switch", [&] { return e.SwitchToNextMedia(); }},
        {"DVD audio index", [&] { return e.MediaSetDvdAudioIndex(1); }},
        {"DVD sub-picture index", [&] { return e.MediaSetDvdSubPictureIndex(1); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0u) << c.name;
        EXPECT_EQ(e.TimeBase(), std::make_pair(int64_t{5}, int64_t{6})) << c.name;
    }
    // Not even a start time may reach the manager. Polls are left out because the monitor thread
    // makes them at any moment.
    EXPECT_TRUE(qn::test::CallsBesidesPolls(graphs.journal).empty());
    // The failed switch left the first graph on air.
    EXPECT_EQ(e.OnAirGraph(), 0u);
    EXPECT_EQ(e.Close(1, 1), 1u);
}

}  // namespace
