// The manager's recorder delegation on its recorder graphs, with the test push
// sources before the real ASF writer: settings taken only while no recording
// is built, the build, start and stop of a recording, a second recording on
// the same writer, and the teardown at CloseAll.
#include <gtest/gtest.h>

#include "sdk/graphs/CardGraphManager.h"
#include "tests/sdk/graphs/RecordingGraphSupport.h"
#include "tests/support/graphs/ManagerAccess.h"

using namespace qn::graphs::test;

namespace {

TEST(ManagerRecorder, ARecordingIsConfiguredBuiltStartedStoppedAndBuiltAgainOnTheSameWriter) {
    qn::test::TempDir folder("qn-mgrrec");
    CCardGraphManager manager;
    CCardGraphManagerTestAccess access(manager);
    ASSERT_EQ(manager.Init(0, 0), 1u);
    CFilterGraphTestAccess recorder(access.recorder(1));
    const std::wstring first = qn::os::Utf8ToWide(folder.path() + "/first.wmv");
    const std::wstring second = qn::os::Utf8ToWide(folder.path() + "/second.wmv");

    EXPECT_EQ(manager.RecorderConfig(2000000, 0, 360, 288, 1), 1u);
    ASSERT_EQ(manager.RecorderOpen(first.c_str(), CFilterGraph::kWriterAsf, 720, 576, 1), 1u);
    EXPECT_EQ(recorder.recorderBuilt(), 1u);
    EXPECT_EQ(NamesOf(access.recorder(1).GetGraph()),
              (std::vector<std::string>{"Quarnel AudioPush Source", "Quarnel VideoPush Source", "WM Asf Writer"}));
    EXPECT_TRUE(NamesOf(access.recorder(0).GetGraph()).empty()) << "channel 1 only";
    const qn::com::ComPtr<IBaseFilter> writer = recorder.writer();
    EXPECT_EQ(manager.RecorderConfig(4000000, 50, 720, 576, 1), 0u) << "built";
    EXPECT_EQ(manager.RecorderOpen(second.c_str(), CFilterGraph::kWriterAsf, 720, 576, 1), 0u) << "built";

    ASSERT_EQ(manager.RecorderStart(1), 1u);
    EXPECT_EQ(manager.RecorderStart(1), 0u) << "running";
    ASSERT_EQ(manager.RecorderStop(1), 1u);
    EXPECT_EQ(recorder.recorderBuilt(), 0u);
    EXPECT_TRUE(access.recorder(1).IsStopped());

    ASSERT_EQ(manager.RecorderOpen(second.c_str(), CFilterGraph::kWriterAsf, 720, 576, 1), 1u);
    EXPECT_EQ(recorder.writer().Get(), writer.Get()) << "the writer stays for the next recording";
    EXPECT_EQ(manager.CloseAll(), 1u);
    EXPECT_EQ(recorder.recorderBuilt(), 0u);
    EXPECT_TRUE(NamesOf(access.recorder(1).GetGraph()).empty());
}

}  // namespace
