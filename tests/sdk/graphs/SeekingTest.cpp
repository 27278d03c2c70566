// Seeking on a scripted graph: seconds become 100-ns counts truncated toward
// zero, positioned with key-frame seeks that leave the stop alone; a delta of
// 0 makes no call, a stop of 0 keeps the stop; frame steps only go forward; a
// failing conversion writes 0; an operation in another time format switches
// back to the format it found also when its call fails. On the real manager
// (media time only) the frame and byte operations fail and the media-time
// ones reach the source.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "tests/platform/graph/manager/GraphFixture.h"
#include "tests/sdk/graphs/WrapperTestSupport.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/graphs/ScriptedFilter.h"
#include "tests/support/graphs/ScriptedGraph.h"

using qn::com::ComPtr;
using namespace qn::graphs::test;

namespace {

// Every test starts at position 100 with the stop at 900, small numbers that make a moved or kept
// position easy to recognise. The scripted graph is declared before the wrapper and so outlives
// it.
class DXGraphScriptedSeeking : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(graph_.Attach(scripted_.Builder()), 1);
        scripted_.script.current = 100;
        scripted_.script.stop = 900;
        // Attaching makes calls on the scripted graph too; clearing the journal here leaves only
        // what the test itself causes.
        scripted_.journal.Clear();
    }
    void TearDown() override {
        graph_.Release();
        EXPECT_EQ(scripted_.Refs(), 0u);
    }
    // An entry reads current position, its flags, stop position, its flags. In DirectShow's
    // seeking flags 1 is an absolute position, 2 a relative one, 4 asks for a key frame and 0
    // leaves that position alone, so 5 is an absolute key-frame seek.
    std::vector<std::string> Seeks() { return scripted_.CallsOf("SetPositions"); }

    ScriptedGraph scripted_;
    CDXGraph graph_;
};

TEST_F(DXGraphScriptedSeeking, SecondsAreKeyFrameSeeksOfTruncatedCountsThatLeaveTheStop) {
    // 1.5 s times 10,000,000 is 15000000. The small values show the truncation: 1.9 counts become
    // 1, where rounding would give 2, and -2.5 become -2, where rounding down would give -3.
    const struct {
        double seconds;
        const char* seek;
    } kCases[] = {
        {1.5, "SetPositions 15000000 5 0 0"},
        {0.00000019, "SetPositions 1 5 0 0"},
        {-0.00000025, "SetPositions -2 5 0 0"},
    };
    for (const auto& c : kCases) {
        scripted_.journal.Clear();
        EXPECT_EQ(graph_.SeekToSeconds(c.seconds), 1);
        EXPECT_EQ(Seeks(), std::vector<std::string>{c.seek}) << c.seconds;
    }
    EXPECT_EQ(scripted_.script.stop, 900);

    scripted_.journal.Clear();
    // A range moves both ends, each with the flags 5: 3.25 s is 32500000 counts.
    EXPECT_EQ(graph_.SetRangeSeconds(1.5, 3.25), 1);
    EXPECT_EQ(Seeks(), std::vector<std::string>{"SetPositions 15000000 5 32500000 5"});

    double seconds = 0.0;
    // The scripted graph took over the positions it was sent, so the way back from counts to
    // seconds is checked on the same numbers.
    EXPECT_EQ(graph_.GetCurrentSeconds(&seconds), 1);
    EXPECT_DOUBLE_EQ(seconds, 1.5);
    EXPECT_EQ(graph_.GetStopSeconds(&seconds), 1);
    EXPECT_DOUBLE_EQ(seconds, 3.25);
    scripted_.script.failures["SetPositions"] = E_FAIL;
    EXPECT_EQ(graph_.SeekToSeconds(2.0), 0);
}

TEST_F(DXGraphScriptedSeeking, ADeltaOfZeroMakesNoSeekAndAStopOfZeroKeepsTheStop) {
    LONGLONG delta = 0;
    // A zero delta counts as success although the graph is not asked.
    EXPECT_EQ(graph_.SeekRelative(&delta), 1);
    EXPECT_TRUE(Seeks().empty());
    EXPECT_EQ(scripted_.script.current, 100);
    // Sent as a relative seek with the delta itself, not a computed target; the scripted graph
    // does the sum, 100 - 40 = 60.
    delta = -40;
    EXPECT_EQ(graph_.SeekRelative(&delta), 1);
    EXPECT_EQ(Seeks(), std::vector<std::string>{"SetPositions -40 2 0 0"});
    EXPECT_EQ(scripted_.script.current, 60);

    scripted_.journal.Clear();
    LONGLONG current = 300;
    LONGLONG stop = 0;
    // The stop goes out with flags 0, so 900 survives. It follows that a stop at position 0 cannot
    // be set through this call.
    EXPECT_EQ(graph_.SetMediaPositions(&current, &stop), 1);
    EXPECT_EQ(Seeks(), std::vector<std::string>{"SetPositions 300 1 0 0"});
    EXPECT_EQ(scripted_.script.stop, 900);
    stop = 700;
    scripted_.journal.Clear();
    EXPECT_EQ(graph_.SetMediaPositions(&current, &stop), 1);
    EXPECT_EQ(Seeks(), std::vector<std::string>{"SetPositions 300 1 700 1"});

    LONGLONG readCurrent = 0;
    LONGLONG readStop = 0;
    EXPECT_EQ(graph_.GetMediaPositions(&readCurrent, &readStop), 1);
    EXPECT_EQ(readCurrent, 300);
    EXPECT_EQ(readStop, 700);
}

TEST_F(DXGraphScriptedSeeking, FrameStepsOnlyGoForward) {
    // The count is unsigned: 100 + 4294967295 = 4294967395, where a signed reading would step back
    // to 99. The list also fixes the order: check the format, save the current one, switch, read
    // the position, seek, and restore.
    EXPECT_EQ(graph_.StepFrames(0xFFFFFFFFu), 1);
    EXPECT_EQ(scripted_.journal.Calls(),
              (std::vector<std::string>{"IsFormatSupported FRAME", "GetTimeFormat", "SetTimeFormat FRAME",
                                        "GetPositions", "SetPositions 4294967395 1 0 0", "SetTimeFormat MEDIA_TIME"}));
    EXPECT_EQ(graph_.StepOneFrame(), 1);
    EXPECT_EQ(scripted_.script.current, 4294967396);
    // At the far end of the range the position stays there.
    scripted_.script.current = std::numeric_limits<LONGLONG>::max() - 1;
    // The position is one below the largest 64-bit value, so adding 5 would overflow; the result
    // is held at the maximum instead of wrapping to a negative position.
    EXPECT_EQ(graph_.StepFrames(5), 1);
    EXPECT_EQ(scripted_.script.current, std::numeric_limits<LONGLONG>::max());
}

TEST_F(DXGraphScriptedSeeking, AFailingConversionWritesZero) {
    LONGLONG field = -1;
    EXPECT_EQ(graph_.ConvertFrameToField(&field, 7), 1);
    EXPECT_EQ(field, 14);
    // The entry names the target format first, then the value and the format it is in.
    EXPECT_EQ(scripted_.CallsOf("ConvertTimeFormat"), std::vector<std::string>{"ConvertTimeFormat FIELD 7 FRAME"});
    scripted_.script.failures["ConvertTimeFormat"] = E_FAIL;
    EXPECT_EQ(graph_.ConvertFrameToField(&field, 7), 0);
    // The 14 from the earlier success is overwritten, so a caller that ignores the result does not
    // go on with a stale number.
    EXPECT_EQ(field, 0);
}

TEST_F(DXGraphScriptedSeeking, AFailingCallInAnotherFormatStillSwitchesBack) {
    LONGLONG value = 0;
    LONGLONG stop = 0;
    // Each row names an operation and the call inside it that is made to fail after the format was
    // switched. An operation that works in a time format of its own should get a row here.
    const struct {
        const char* name;
        const char* failing;
        std::function<BOOL()> call;
    } kCases[] = {
        {"StepOneFrame", "GetPositions", [&] { return graph_.StepOneFrame(); }},
        {"StepFrames", "SetPositions", [&] { return graph_.StepFrames(2); }},
        {"SeekToFrame", "SetPositions", [&] { return graph_.SeekToFrame(4); }},
        {"GetCurrentFrame", "GetCurrentPosition", [&] { return graph_.GetCurrentFrame(&value); }},
        {"GetFrameCount", "GetDuration", [&] { return graph_.GetFrameCount(&value); }},
        {"SeekToByte", "SetPositions", [&] { return graph_.SeekToByte(4096); }},
        {"GetMediaPositions", "GetPositions", [&] { return graph_.GetMediaPositions(&value, &stop); }},
        {"SeekToMediaTime", "SetPositions", [&] { return graph_.SeekToMediaTime(5); }},
        {"GetMediaDuration", "GetDuration", [&] { return graph_.GetMediaDuration(&value); }},
    };
    for (const auto& c : kCases) {
        // The assignment replaces the whole table, so the failure of the previous row does not
        // carry over into this one.
        scripted_.script.failures = {{c.failing, E_FAIL}};
        scripted_.journal.Clear();
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(scripted_.script.timeFormat, TIME_FORMAT_MEDIA_TIME) << c.name;
        // The format alone would look right if no switch had been made at all; the journal shows
        // that the last one went back. It also means the media-time operations must call
        // SetTimeFormat even when media time is already in use, as back() needs an entry.
        EXPECT_EQ(scripted_.CallsOf("SetTimeFormat").back(), "SetTimeFormat MEDIA_TIME") << c.name;
    }
    // The seconds operations then read media time again.
    scripted_.script.failures.clear();
    scripted_.script.current = 25000000;
    double seconds = 0.0;
    EXPECT_EQ(graph_.GetCurrentSeconds(&seconds), 1);
    EXPECT_DOUBLE_EQ(seconds, 2.5);
}

TEST_F(DXGraphScriptedSeeking, AFormatNotSupportedExactlyIsNeverSelected) {
    // Only media time is left, so neither frames nor bytes may be selected. The operations must
    // give up before SetTimeFormat and before any seek.
    scripted_.script.formats = {TIME_FORMAT_MEDIA_TIME};
    EXPECT_EQ(graph_.SeekToFrame(3), 0);
    EXPECT_EQ(graph_.SelectTimeFormat(TIME_FORMAT_BYTE), 0);
    EXPECT_TRUE(scripted_.CallsOf("SetTimeFormat").empty());
    EXPECT_TRUE(Seeks().empty());
    scripted_.script.formats.push_back(TIME_FORMAT_BYTE);
    EXPECT_EQ(graph_.SelectTimeFormat(TIME_FORMAT_BYTE), 1);
    // SelectTimeFormat leaves the new format in force, unlike the operations that switch only for
    // their own duration.
    EXPECT_EQ(scripted_.script.timeFormat, TIME_FORMAT_BYTE);
    // The saved format is the one found, whichever it is.
    EXPECT_EQ(graph_.SeekToMediaTime(5), 1);
    // The seek went through media time and then back to bytes, not to a fixed default.
    EXPECT_EQ(scripted_.script.timeFormat, TIME_FORMAT_BYTE);
}

TEST_F(DXGraphScriptedSeeking, RateGoesToTheGraph) {
    EXPECT_EQ(graph_.SetRate(2.0), 1);
    double rate = 0.0;
    EXPECT_EQ(graph_.GetRate(&rate), 1);
    EXPECT_DOUBLE_EQ(rate, 2.0);
    scripted_.script.failures["SetRate"] = E_FAIL;
    EXPECT_EQ(graph_.SetRate(0.5), 0);
}

// ------------------------------------------------------------------ the real manager

TEST(DXGraphManagerSeeking, FramesAndBytesFailAndMediaTimeReachesTheSource) {
    using qn::graph::test::kFrame;
    qn::com::test::TempRegistry registry;
    ComPtr<qn::graph::test::SeekableSource> source;
    // A source of 75 frames. As 50 frames are read back as 2.0 seconds further down, a frame lasts
    // 400000 counts and the whole source 3 seconds.
    source.Attach(qn::graph::test::SeekableSource::Create(75 * kFrame));
    ComPtr<qn::graph::test::ToyRenderer> renderer;
    renderer.Attach(qn::graph::test::ToyRenderer::Create());
    {
        CDXGraph graph;
        ASSERT_EQ(graph.Create(), 1);
        ASSERT_EQ(graph.AddFilter(source->Filter(), L"source"), S_OK);
        ASSERT_EQ(graph.AddFilter(renderer->Filter(), L"renderer"), S_OK);
        ASSERT_EQ(graph.ConnectFilters(source->Filter(), renderer->Filter()), S_OK);

        LONGLONG value = 0;
        // These operations need a time format the manager does not offer. They must fail without
        // reaching the source, which the count of four seeks at the end confirms.
        EXPECT_EQ(graph.StepOneFrame(), 0);
        EXPECT_EQ(graph.SeekToFrame(3), 0);
        EXPECT_EQ(graph.GetFrameCount(&value), 0);
        EXPECT_EQ(graph.SeekToByte(4096), 0);
        EXPECT_EQ(graph.ConvertFrameToField(&value, 3), 0);
        EXPECT_EQ(value, 0);

        EXPECT_EQ(graph.GetMediaDuration(&value), 1);
        EXPECT_EQ(value, 75 * kFrame);
        EXPECT_EQ(graph.SeekToMediaTime(20 * kFrame), 1);
        LONGLONG current = 0;
        LONGLONG stop = 0;
        EXPECT_EQ(graph.GetMediaPositions(&current, &stop), 1);
        EXPECT_EQ(current, 20 * kFrame);
        EXPECT_EQ(stop, 75 * kFrame);
        // Starting from frame 20, this brings the position to 25, and the source is given that sum
        // as its position.
        LONGLONG delta = 5 * kFrame;
        EXPECT_EQ(graph.SeekRelative(&delta), 1);
        current = 10 * kFrame;
        stop = 50 * kFrame;
        EXPECT_EQ(graph.SetMediaPositions(&current, &stop), 1);
        // Only the current position moves. The stop remains at frame 50 from the call before,
        // hence 2.0 seconds below.
        EXPECT_EQ(graph.SeekToSeconds(1.5), 1);
        double seconds = 0.0;
        EXPECT_EQ(graph.GetCurrentSeconds(&seconds), 1);
        EXPECT_DOUBLE_EQ(seconds, 1.5);
        EXPECT_EQ(graph.GetStopSeconds(&seconds), 1);
        EXPECT_DOUBLE_EQ(seconds, 2.0);

        const std::vector<qn::graph::test::SeekablePin::Seek> seeks = source->Pin()->Seeks();
        // One entry each for the media-time seek, the relative one, the pair of positions and the
        // seek in seconds. An assertion rather than an expectation, since the lines after it index
        // the list.
        ASSERT_EQ(seeks.size(), 4u);
        EXPECT_EQ(seeks[0].current, 20 * kFrame);
        EXPECT_EQ(seeks[1].current, 25 * kFrame);
        EXPECT_EQ(seeks[2].current, 10 * kFrame);
        EXPECT_EQ(seeks[3].current, 15000000);
        EXPECT_EQ(seeks[3].flags, 5u);
        EXPECT_EQ(graph.RemoveAllFilters(), S_OK);
    }
    EXPECT_EQ(RefsOf(source->Filter()), 1u);
    EXPECT_EQ(RefsOf(renderer->Filter()), 1u);
}

}  // namespace
