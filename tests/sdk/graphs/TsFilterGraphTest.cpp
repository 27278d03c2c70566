// The transport-stream graph's failures: a source that cannot be made (its
// class served in this process by a factory that fails) stops a build at the
// source with its log lines and leaves nothing behind; a build without a
// program stops before it; the graph is made by the builder only, ranges are
// refused, and a stop without a build reports 0.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/com/Runtime.h"
#include "sdk/base/LogWriter.h"
#include "sdk/graphs/TsFilterGraph.h"
#include "tests/support/LogTail.h"

namespace {

class TsGraphLog {
public:
    TsGraphLog() : tail_(Opened(writer)) {}
    uint32_t Count(const std::string& needle) const { return tail_.Count(needle); }
    std::string Text() const { return tail_.Text(); }
    CLogWriter writer;

private:
    static const CLogWriter& Opened(CLogWriter& w) {
        w.OpenNamed(std::string("tsgraph-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        return w;
    }
    qn::test::LogTail tail_;
};

CUnknown* NoSource(IUnknown*, HRESULT* result) {
    *result = E_OUTOFMEMORY;
    return nullptr;
}

TEST(TsFilterGraph, WithoutASourceTheBuildStopsThereLogsWhyAndKeepsNothing) {
    const qn::com::FactoryEntry unmade[] = {{L"TS Source that cannot be made", &CLSID_TsSource, &NoSource, nullptr}};
    DWORD cookie = 0;
    ASSERT_EQ(qn::com::RegisterClassesInProcess(unmade, 1, &cookie), S_OK);
    struct Revoke {
        DWORD cookie;
        ~Revoke() { CoRevokeClassObject(cookie); }
    } revoke{cookie};
    TsGraphLog log;
    CTSFilterGraph graph(0, 0);
    ASSERT_EQ(graph.Create(), 1);
    EXPECT_EQ(graph.GetGraph(), nullptr) << "the builder makes the graph";

    EXPECT_EQ(graph.OpenWithPids(0x100, 0x101, 3, 0, 188, 0, &log.writer), 0);
    EXPECT_EQ(log.Count("Create source failed!!"), 1u) << log.Text();
    EXPECT_EQ(log.Count("Connect Source  Failed!!"), 1u);
    EXPECT_EQ(graph.IsOpened(), 0);
    ASSERT_NE(graph.Builder(), nullptr);
    EXPECT_EQ(graph.Builder()->GetSource(), nullptr);
    EXPECT_EQ(graph.GetSourceStatus(), 0);

    // Open keeps the writer given before, and reports the failed build.
    EXPECT_EQ(graph.Open(L"ignored.ts"), 0);
    EXPECT_EQ(graph.IsOpened(), 0);
    EXPECT_EQ(log.Count("Connect Source  Failed!!"), 2u);

    // No source to tell: 0, and everything is released all the same.
    EXPECT_EQ(graph.Stop(), 0);
    EXPECT_EQ(graph.Builder(), nullptr);
    EXPECT_EQ(graph.GetGraph(), nullptr);
    EXPECT_EQ(log.Count("Stop Successed!!"), 0u);
    // Once for what the failed build left, before Open built again, once now.
    EXPECT_EQ(log.Count("m_TsGB Successed!!"), 2u) << log.Text();
    EXPECT_EQ(graph.Stop(), 0) << "no builder";
}

TEST(TsFilterGraph, AProgramCountOfZeroFailsBeforeTheSource) {
    TsGraphLog log;
    CTSFilterGraph graph(0, 0);
    ASSERT_EQ(graph.Create(), 1);
    TsProgramInfo info{};
    info.programs[0].videoPid = 0x100;
    info.programs[0].audioPid = 0x101;
    EXPECT_EQ(graph.BuildGraph(info, 188, &log.writer), 0);
    EXPECT_EQ(log.Count("Connect Source  Failed!!"), 1u) << log.Text();
    EXPECT_EQ(log.Count("Create source failed!!"), 0u);
    EXPECT_EQ(log.Count("Create Graph failed!!"), 0u);
    ASSERT_NE(graph.Builder(), nullptr);
    EXPECT_EQ(graph.Builder()->GetGraph(), nullptr) << "nothing made";
}

TEST(TsFilterGraph, RangesAreRefusedAndChangeNothingAndPositionsReadZeroWithoutAGraph) {
    CTSFilterGraph graph(0, 0);
    ASSERT_EQ(graph.Create(), 1);
    LONGLONG in = -1;
    LONGLONG out = -1;
    ASSERT_EQ(graph.GetRangePositions(&in, &out), 1);
    EXPECT_EQ(graph.PlayRange(0, 0, 1, 0, 0, 0, 5, 0), 0);
    LONGLONG inAfter = -1;
    LONGLONG outAfter = -1;
    ASSERT_EQ(graph.GetRangePositions(&inAfter, &outAfter), 1);
    EXPECT_EQ(inAfter, in);
    EXPECT_EQ(outAfter, out);
    LONGLONG position = 77;
    LONGLONG frame = 77;
    EXPECT_EQ(graph.GetCurrentPosition(&position), 0);
    EXPECT_EQ(position, 0) << "zeroed first";
    graph.GetCurrentFrame(&frame);
    EXPECT_EQ(frame, 0);
}

}  // namespace
