// Playback control of a graph object holding a 20 s file (frame time
// 400,000) on a scripted graph, with the test renderers' controls: the play
// range and what the renderers are told of it, running from the time base,
// pausing, stopping and rewinding, positions and seeking forward.
#include <gtest/gtest.h>

#include "sdk/base/LogWriter.h"
#include "tests/sdk/graphs/GraphObjectSupport.h"

using namespace qn::graphs::test;

namespace {

// Calls the playback methods of a graph object and compares three records: the fields stored in
// the object, reached through access; the state and positions of the scripted graph; and the calls
// noted by the graph and the two renderers. Times are in units of 100 ns, so 10 s is 100,000,000.
// The play range is tested once for each row of a table, while the other tests set the fields and
// the script by hand first. Order() yields only what was noted since it was last read, whereas the
// renderers' own lists grow until their probes are cleared.
struct RangeCase {
    const char* name;
    MediaTimeCode in;
    MediaTimeCode out;
    int64_t duration;
    BOOL result;
    // In a refused case this field and the two after it repeat the marks 7, 8 and 9 set before the
    // call, which shows that nothing was stored.
    int64_t inPoint;   // stored, and the current position
    int64_t outPoint;  // stored
    // 1 only when the out point lies inside the file; an open range or one cut to the duration
    // gives 0.
    uint32_t rangeEnd;
    LONGLONG stop;  // the graph's stop position afterwards (123: left alone; to the end: the duration)
};

// A time code becomes seconds plus frames: 1 s and 5 frames is 10,000,000 + 5 * 400,000 =
// 12,000,000. An out point of zero means the end and is stored as 0, although the stop position
// becomes the duration. Points past the end are cut to the duration. 300,000,000 hours make about
// 1.08e19 units, above the signed 64-bit limit of about 9.22e18, so read as signed the value would
// be negative.
const RangeCase kRanges[] = {
    {"OutBelowIn", {0, 0, 10, 0}, {0, 0, 5, 0}, 20 * kSecond, 0, 7, 8, 9, 123},
    {"ToTheEnd", {0, 0, 10, 0}, {0, 0, 0, 0}, 20 * kSecond, 1, 100000000, 0, 0, 20 * kSecond},
    {"InPastTheDuration", {0, 0, 30, 0}, {0, 0, 0, 0}, 20 * kSecond, 1, 20 * kSecond, 0, 0, 20 * kSecond},
    {"OutPastTheDuration", {0, 0, 2, 0}, {0, 0, 40, 0}, 20 * kSecond, 1, 2 * kSecond, 20 * kSecond, 0, 20 * kSecond},
    {"FramesCountInFrameTimes", {0, 0, 1, 5}, {0, 0, 3, 0}, 20 * kSecond, 1, 12000000, 30000000, 1, 30000000},
    {"NoDuration", {0, 0, 5, 0}, {0, 0, 8, 0}, 0, 1, 0, 0, 0, 123},
    // 300,000,000 hours lie beyond the signed range: past the end, not before 0.
    {"InBeyondTheSignedRange", {300000000, 0, 0, 0}, {0, 0, 0, 0}, 20 * kSecond, 1, 20 * kSecond, 0, 0, 20 * kSecond},
    {"OutBeyondTheSignedRange",
     {0, 0, 2, 0},
     {300000000, 0, 0, 0},
     20 * kSecond,
     1,
     2 * kSecond,
     20 * kSecond,
     0,
     20 * kSecond},
};

class PlayRangeCases : public ScriptedFileGraph, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PlayRangeCases, SetTheRangeThePositionAndTheRenderers) {
    const RangeCase& c = GetParam();
    access.duration() = c.duration;
    // The marks 7, 8, 9 and the position 5 are results no accepted row expects, so a value left
    // untouched is noticed.
    access.inPoint() = 7;
    access.outPoint() = 8;
    access.rangeEndEnabled() = 9;
    scripted.script.current = 5;
    scripted.journal.Clear();

    EXPECT_EQ(graph.PlayRange(c.in.hours, c.in.minutes, c.in.seconds, c.in.frames, c.out.hours, c.out.minutes,
                              c.out.seconds, c.out.frames),
              c.result);
    EXPECT_EQ(access.inPoint(), c.inPoint);
    EXPECT_EQ(access.outPoint(), c.outPoint);
    EXPECT_EQ(access.rangeEndEnabled(), c.rangeEnd);
    EXPECT_EQ(scripted.script.stop, c.stop);
    // A refused range must not seek either, so the position is still 5.
    if (c.result == 0) {
        EXPECT_EQ(scripted.script.current, 5);
        EXPECT_TRUE(Order().empty()) << "no seek, and the renderers untouched";
        return;
    }
    EXPECT_EQ(scripted.script.current, c.inPoint);
    const qn::filters::Halves in = qn::filters::SplitHalves(c.inPoint);
    const qn::filters::Halves out = qn::filters::SplitHalves(c.outPoint);
    const std::string range = "SetPlayRange " + std::to_string(in.low) + " " + std::to_string(in.high) + " " +
                              std::to_string(out.low) + " " + std::to_string(out.high) + " 400000 0";
    // The whole list is compared, so any call besides SetPlayRange would fail the test, even in
    // the row where the range end is stored as 1.
    EXPECT_EQ(video.Calls(), std::vector<std::string>{range});
    EXPECT_EQ(audio.Calls(), std::vector<std::string>{range});
}

INSTANTIATE_TEST_SUITE_P(FilterGraphPlayRange, PlayRangeCases, ::testing::ValuesIn(kRanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptedFileGraph, ThePlayRangeTravelsAsHalvesAndTheRangeEndByStreamMask) {
    // One hour in: the high half is not 0.
    access.duration() = 2 * 3600 * kSecond;
    // One hour is 36,000,000,000 units, that is 8 * 2^32 + 1,640,261,632, so the high half is 8.
    // The out point is one frame later.
    ASSERT_EQ(graph.PlayRange(1, 0, 0, 0, 1, 0, 0, 1), 1);
    const qn::filters::Halves in = qn::filters::SplitHalves(3600 * kSecond);
    const qn::filters::Halves out = qn::filters::SplitHalves(3600 * kSecond + kFrameTime);
    EXPECT_EQ(video.Calls(),
              (std::vector<std::string>{"SetPlayRange " + std::to_string(in.low) + " " + std::to_string(in.high) + " " +
                                        std::to_string(out.low) + " " + std::to_string(out.high) + " 400000 0"}));

    // In this table bit 0x10 holds EnableRangeEnd back unless 0x100 is set as well: 0x11 is not
    // sent, 0x111 is.
    const struct {
        uint32_t mask;
        bool sent;
    } masks[] = {{0x01, true}, {0x21, true}, {0x111, true}, {0x100, true}, {0x11, false}, {0x10, false}};
    for (const auto& m : masks) {
        access.streamMask() = m.mask;
        // The renderers' lists keep growing, so without clearing them the calls of the previous
        // mask would be compared too.
        video.probe->Clear();
        audio.probe->Clear();
        ASSERT_EQ(graph.PlayRange(0, 0, 2, 0, 0, 0, 4, 0), 1);
        const std::vector<std::string> expected =
            m.sent ? std::vector<std::string>{"SetPlayRange 20000000 0 40000000 0 400000 0", "EnableRangeEnd 1"}
                   : std::vector<std::string>{"SetPlayRange 20000000 0 40000000 0 400000 0"};
        EXPECT_EQ(video.Calls(), expected) << std::hex << m.mask;
        EXPECT_EQ(audio.Calls(), expected) << std::hex << m.mask;
    }
}

TEST_F(ScriptedFileGraph, AFailedSeekStoresNothingAndTellsNoRenderer) {
    access.inPoint() = 7;
    access.outPoint() = 8;
    // With the seek refused, both points and both renderers must be untouched. The seek therefore
    // has to come before anything is stored or passed on.
    scripted.script.failures["SetPositions"] = E_FAIL;
    EXPECT_EQ(graph.PlayRange(0, 0, 2, 0, 0, 0, 4, 0), 0);
    EXPECT_EQ(access.inPoint(), 7);
    EXPECT_EQ(access.outPoint(), 8);
    EXPECT_TRUE(video.Calls().empty());
    EXPECT_TRUE(audio.Calls().empty());
}

TEST_F(ScriptedFileGraph, PlayHandsTheTimeBaseThenTheVolumeThenRuns) {
    scripted.journal.Clear();
    EXPECT_EQ(graph.Play(), 1);
    EXPECT_EQ(Order(), (std::vector<std::string>{"video SetTimeBase 0 0", "audio SetTimeBase 0 0",
                                                 "audio SetVolume 255", "Run"}));

    // Running already: the renderers are told again, the graph is not asked.
    access.volume() = 90;
    // The low half comes first: 0x12345678 is the 305419896 the renderers are told, followed by
    // the high half 9.
    EXPECT_EQ(graph.SetStartTime(0x12345678u, 9u), 1);
    EXPECT_EQ(access.timeBase(), (int64_t{9} << 32) | 0x12345678);
    EXPECT_EQ(graph.Play(), 1);
    EXPECT_EQ(Order(), (std::vector<std::string>{"video SetTimeBase 305419896 9", "audio SetTimeBase 305419896 9",
                                                 "audio SetVolume 90"}));

    // A graph that cannot run says so.
    scripted.script.state = State_Stopped;
    scripted.script.failures["Run"] = E_FAIL;
    EXPECT_EQ(graph.Play(), 0);
}

TEST_F(ScriptedFileGraph, PauseAsksOnlyAGraphThatIsNotPaused) {
    scripted.script.state = State_Paused;
    scripted.journal.Clear();
    EXPECT_EQ(graph.Pause(), 1);
    EXPECT_TRUE(Order().empty());
    scripted.script.state = State_Running;
    EXPECT_EQ(graph.Pause(), 1);
    EXPECT_EQ(Order(), std::vector<std::string>{"Pause"});
    // A refused pause still reports 1.
    scripted.script.state = State_Running;
    scripted.script.failures["Pause"] = E_FAIL;
    EXPECT_EQ(graph.Pause(), 1);
}

TEST_F(ScriptedFileGraph, StopKeepsThePositionAndRewindsWithTheInPointAtZero) {
    access.duration() = 20 * kSecond;
    ASSERT_EQ(graph.PlayRange(0, 0, 2, 0, 0, 0, 9, 5), 1);
    scripted.script.state = State_Running;
    // 7 s and 2,500,000 units are the 7.25 s that Stop saves, as a number of seconds, before it
    // rewinds to 0.
    scripted.script.current = 7 * kSecond + 2500000;
    EXPECT_EQ(graph.Stop(), 1);
    EXPECT_EQ(scripted.script.state, State_Stopped);
    EXPECT_DOUBLE_EQ(access.savedPosition(), 7.25);
    EXPECT_EQ(scripted.script.current, 0);
    // The nines must be overwritten with zeros, since the in point is 0 after a stop. The out
    // point is kept: 92,000,000 units are 9 s and 2,000,000 left over, which is 5 frames.
    MediaTimeCode in{9, 9, 9, 9};
    MediaTimeCode out{};
    EXPECT_EQ(graph.GetRangeTimeCodes(&in, &out), 1);
    EXPECT_EQ((std::vector<uint32_t>{in.hours, in.minutes, in.seconds, in.frames}),
              (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ((std::vector<uint32_t>{out.hours, out.minutes, out.seconds, out.frames}),
              (std::vector<uint32_t>{0, 0, 9, 5}));
    LONGLONG inPoint = -1;
    LONGLONG outPoint = -1;
    EXPECT_EQ(graph.GetRangePositions(&inPoint, &outPoint), 1);
    EXPECT_EQ(inPoint, 0);
    EXPECT_EQ(outPoint, 9 * kSecond + 5 * kFrameTime);
}

TEST_F(ScriptedFileGraph, TheCurrentPositionIsHeldAtTheOutPointAndAtTheDuration) {
    access.duration() = 20 * kSecond;
    // The out point at 5 s lies before the graph's position of 6 s, so 5 s is reported.
    access.outPoint() = 50000000;
    scripted.script.current = 60000000;
    LONGLONG position = -1;
    EXPECT_EQ(graph.GetCurrentPosition(&position), 1);
    EXPECT_EQ(position, 50000000);

    // An out point of 0 sets no limit, which leaves the duration: 25 s is reported as 20 s.
    access.outPoint() = 0;
    scripted.script.current = 25 * kSecond;
    EXPECT_EQ(graph.GetCurrentPosition(&position), 1);
    EXPECT_EQ(position, 20 * kSecond);

    scripted.script.current = 3 * kSecond;
    EXPECT_EQ(graph.GetCurrentPosition(&position), 1);
    EXPECT_EQ(position, 3 * kSecond);

    scripted.script.failures["GetPositions"] = E_FAIL;
    // A failed query must leave the caller's variable as it was.
    position = 77;
    EXPECT_EQ(graph.GetCurrentPosition(&position), 0);
    EXPECT_EQ(position, 77);
}

TEST(FilterGraphPositions, AGraphWithoutSeekingReportsNoPosition) {
    // No file has been opened in this object, so both calls return 0 instead of relying on a
    // graph.
    CFilterGraph graph(0, 0);
    LONGLONG position = 77;
    EXPECT_EQ(graph.GetCurrentPosition(&position), 0);
    EXPECT_EQ(position, 77);
    EXPECT_EQ(graph.SeekForward(0, 0, 1, 0), 0);
}

TEST_F(ScriptedFileGraph, SeekForwardMovesByAnOffsetAndNotPastTheEnd) {
    access.duration() = 20 * kSecond;
    scripted.script.current = 10 * kSecond;
    EXPECT_EQ(graph.SeekForward(0, 0, 2, 0), 1);
    EXPECT_EQ(scripted.script.current, 12 * kSecond);
    EXPECT_EQ(scripted.script.stop, 123) << "the stop position stays";
    EXPECT_EQ(graph.SeekForward(0, 0, 0, 5), 1);
    EXPECT_EQ(scripted.script.current, 12 * kSecond + 5 * kFrameTime);

    // 19 s + 2 s is 21 s, past the 20 s of the file. The move is refused and the position stays,
    // whereas PlayRange cuts such a point to the duration.
    scripted.script.current = 19 * kSecond;
    EXPECT_EQ(graph.SeekForward(0, 0, 2, 0), 0);
    EXPECT_EQ(scripted.script.current, 19 * kSecond);
    // An offset beyond any time there is.
    EXPECT_EQ(graph.SeekForward(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
    EXPECT_EQ(scripted.script.current, 19 * kSecond);
}

}  // namespace
