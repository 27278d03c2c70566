// The manager's stream, picture and file-information operations and its
// capture graph: the DVD stream changes give the graph's answer (an on-air
// graph that ran runs on), the sound channel and the demultiplexer reach the
// graph of their role, the file information of each role and the analysed
// information of the analysis graph, and a capture graph built again only
// for another device or size, after a failed build or after closing.
#include <cstring>
#include <string>

#include "tests/sdk/graphs/ManagerSupport.h"
#include "tests/support/MediaFixtures.h"

namespace qn::graphs::test {
namespace {

using qn::com::ComPtr;
using ManagerStreams = ScriptedManager;

constexpr const wchar_t* kDevice = L"PCIe HD Capture Device";

TEST_F(ManagerStreams, ACuedStreamChangeGivesTheGraphsAnswer) {
    // Without a file the graph keeps the index for its next open.
    EXPECT_EQ(manager.MediaNextSetDvdAudioIndex(1), 1u);
    EXPECT_EQ(manager.MediaNextSetDvdSubPictureIndex(2), 1u);
    CFilterGraphTestAccess cued(access.cued());
    EXPECT_EQ(cued.audioIndex(), 1u);
    EXPECT_EQ(cued.subpictureIndex(), 2u);
    // A file without those streams refuses them, and so does the manager: a
    // cued file whose change failed must not look ready.
    Open(1);
    cued.audioCount() = 1;
    cued.subpictureCount() = 0;
    EXPECT_EQ(manager.MediaNextSetDvdAudioIndex(3), 0u);
    EXPECT_EQ(manager.MediaNextSetDvdSubPictureIndex(5), 0u);
    EXPECT_EQ(cued.audioIndex(), 1u);
    EXPECT_EQ(cued.subpictureIndex(), 2u);
    EXPECT_EQ(scripted[1].journal.Count("Stop"), 0u);
}

TEST_F(ManagerStreams, AnOnAirGraphThatRanRunsOnAfterAStreamChangeAndARefusalLeavesItAlone) {
    Open(0);
    manager.SetStartTime(0x300000009LL);
    const std::vector<std::string> replay{"video SetTimeBase 9 3"};
    for (const OAFilterState state : {State_Running, State_Paused}) {
        scripted[0].script.state = state;
        // The streams the graph already plays: the change succeeds, and a
        // graph that was running gets the start time and runs on.
        for (uint32_t (CCardGraphManager::*change)(uint32_t) :
             {&CCardGraphManager::MediaSetDvdAudioIndex, &CCardGraphManager::MediaSetDvdSubPictureIndex}) {
            renderers[0].journal.Clear();
            EXPECT_EQ((manager.*change)(0), 1u);
            EXPECT_EQ(renderers[0].Calls("video SetTimeBase"),
                      state == State_Running ? replay : std::vector<std::string>{});
            // A stream the file does not have: 0, and the graph is not run.
            renderers[0].journal.Clear();
            EXPECT_EQ((manager.*change)(4), 0u);
            EXPECT_TRUE(renderers[0].Calls("video SetTimeBase").empty());
        }
        EXPECT_EQ(scripted[0].script.state, state);
    }
}

TEST_F(ManagerStreams, ChannelsPictureAndDemultiplexerReachTheGraphOfTheirRole) {
    EXPECT_EQ(manager.MediaSetAudioChannel(2), 1u);
    EXPECT_EQ(manager.MediaNextSetAudioChannel(1), 1u);
    EXPECT_EQ(renderers[0].Calls("audio SetAudioChannel"), std::vector<std::string>{"audio SetAudioChannel 2"});
    EXPECT_EQ(renderers[1].Calls("audio SetAudioChannel"), std::vector<std::string>{"audio SetAudioChannel 1"});

    // No decoder: every adjustment reports the graph's refusal.
    for (uint32_t (CCardGraphManager::*adjust)(uint32_t) :
         {&CCardGraphManager::MediaSetBrightness, &CCardGraphManager::MediaSetContrast, &CCardGraphManager::MediaSetHue,
          &CCardGraphManager::MediaSetSaturation, &CCardGraphManager::MediaNextSetBrightness,
          &CCardGraphManager::MediaNextSetContrast, &CCardGraphManager::MediaNextSetHue,
          &CCardGraphManager::MediaNextSetSaturation}) {
        EXPECT_EQ((manager.*adjust)(128), 0u);
    }

    // The cued graph takes 0 and 1; another number gives 1 and changes nothing.
    CFilterGraphTestAccess cued(access.cued());
    EXPECT_EQ(manager.MediaNextSetDemultiplexerNumber(1), 1u);
    EXPECT_EQ(cued.demuxNumber(), 1u);
    EXPECT_EQ(manager.MediaNextSetDemultiplexerNumber(2), 1u);
    EXPECT_EQ(cued.demuxNumber(), 1u);
    EXPECT_EQ(CFilterGraphTestAccess(access.onAir()).demuxNumber(), 0u);
}

bool IsZero(const GraphFileInformation& info) {
    const GraphFileInformation zero{};
    return std::memcmp(&info, &zero, sizeof info) == 0;
}

TEST(ManagerFiles, EachRoleGivesItsFilesInformationAndTheAnalysisGraphHoldsNoFile) {
    CCardGraphManager manager;
    CCardGraphManagerTestAccess access(manager);
    ASSERT_EQ(manager.Init(0, 0), 1u);
    const std::wstring mp4 = qn::os::Utf8ToWide(qn::test::MediaFixturePath(qn::test::MediaFixture::Mp4));
    ASSERT_EQ(manager.MediaNextOpen(mp4.c_str()), 1u);

    GraphFileInformation info;
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(manager.MediaGetFileInformation(&info), 0u);
    EXPECT_TRUE(IsZero(info)) << "nothing on air: a cleared record";
    ASSERT_EQ(manager.MediaNextGetFileInformation(&info), 1u);
    const GraphFileInformation opened = access.cued().FileInformation();
    EXPECT_EQ(std::memcmp(&info, &opened, sizeof info), 0);
    EXPECT_NE(info.cells[GraphFileInformation::kPictureWidth], 0u);

    // The file goes on air with its record; the new cued graph has none.
    ASSERT_EQ(manager.SwapMediaGraphs(), 1u);
    ASSERT_EQ(manager.MediaGetFileInformation(&info), 1u);
    EXPECT_EQ(std::memcmp(&info, &opened, sizeof info), 0);
    EXPECT_EQ(manager.MediaNextGetFileInformation(&info), 0u);
    EXPECT_TRUE(IsZero(info));

    // The analysed information of a 20 s program stream, on the analysis
    // graph alone.
    const std::wstring mpg = qn::os::Utf8ToWide(qn::test::MediaFixturePath(qn::test::MediaFixture::ProgramStream20s));
    ASSERT_EQ(manager.GetAnalyzedMediaFileInformation(mpg.c_str(), 100, &info), 1u);
    const uint32_t seconds =
        info.cells[GraphFileInformation::kDurationMinutes] * 60 + info.cells[GraphFileInformation::kDurationSeconds];
    EXPECT_GE(seconds, 19u);
    EXPECT_LE(seconds, 20u);
    EXPECT_EQ(CFilterGraphTestAccess(access.analysis()).opened(), 0u);
    EXPECT_EQ(manager.IsMediaOpened(), 1u) << "the analysis leaves the playback graphs alone";
    const std::wstring missing = qn::os::Utf8ToWide(qn::test::MediaFixtureFolder() + "/missing.mpg");
    EXPECT_EQ(manager.GetAnalyzedMediaFileInformation(missing.c_str(), 100, &info), 0u);
    EXPECT_EQ(manager.CloseAll(), 1u);
}

class ManagerCapture : public ::testing::Test {
protected:
    void SetUp() override {
        qn::graph::SyntheticDeviceSettings settings;
        settings.friendlyName = kDevice;
        ASSERT_EQ(qn::graph::RegisterSyntheticDevice(settings), S_OK);
        ASSERT_EQ(manager.Init(2, 0), 1u);
    }
    void TearDown() override {
        manager.CloseAll();
        qn::graph::RemoveVideoInputDevices();
    }
    // The device filter feeding the capture graph's decompressor.
    ComPtr<IBaseFilter> Device() {
        ComPtr<IBaseFilter> device;
        CFilterGraph* capture = access.capture();
        if (capture != nullptr) {
            CDXGraph::GetNeighbourFilter(CFilterGraphTestAccess(*capture).videoDecoder().Get(), PINDIR_INPUT,
                                         device.Put());
        }
        return device;
    }

    CCardGraphManager manager;
    CCardGraphManagerTestAccess access{manager};
};

TEST_F(ManagerCapture, TheGraphIsBuiltAgainOnlyForAnotherDeviceOrSize) {
    // An unknown device: 0, no graph for the other capture operations.
    EXPECT_EQ(manager.CaptureGraphStart(L"No Such Device", 720, 576), 0u);
    EXPECT_EQ(access.capture(), nullptr);
    EXPECT_EQ(manager.CaptureGraphStop(), 0u);
    EXPECT_EQ(manager.CaptureShowCrossbarProperty(), 0u);

    // Then the right one builds and runs.
    ASSERT_EQ(manager.CaptureGraphStart(kDevice, 720, 576), 1u);
    ASSERT_NE(access.capture(), nullptr);
    EXPECT_EQ(CFilterGraphTestAccess(*access.capture()).cardIndex(), 2u);
    const ComPtr<IBaseFilter> first = Device();
    ASSERT_TRUE(first);
    EXPECT_EQ(manager.CaptureShowCrossbarProperty(), 0u) << "the device has no crossbar";
    EXPECT_EQ(manager.MediaSetDVDSubEnable(0), 1u);
    EXPECT_EQ(CFilterGraphTestAccess(*access.capture()).subpictureEnabled().load(), 0u);

    // The same device and size: the graph that stands runs again.
    EXPECT_EQ(manager.CaptureGraphStop(), 1u);
    ASSERT_EQ(manager.CaptureGraphStart(kDevice, 720, 576), 1u);
    EXPECT_EQ(Device().Get(), first.Get());

    // Another size: a new device filter (the first is held, so its address
    // cannot come back).
    ASSERT_EQ(manager.CaptureGraphStart(kDevice, 1920, 1080), 1u);
    const ComPtr<IBaseFilter> second = Device();
    ASSERT_TRUE(second);
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(manager.CaptureGraphStop(), 1u);

    // A failed build leaves no graph behind; the next start builds again.
    EXPECT_EQ(manager.CaptureGraphStart(L"pcie hd capture device", 1920, 1080), 0u);
    EXPECT_EQ(access.capture(), nullptr);
    EXPECT_EQ(manager.CaptureGraphStop(), 0u);
    ASSERT_EQ(manager.CaptureGraphStart(kDevice, 1920, 1080), 1u);
    const ComPtr<IBaseFilter> third = Device();
    ASSERT_TRUE(third);
    EXPECT_NE(third.Get(), second.Get());

    // Closing empties the graph; the same device and size then build again.
    EXPECT_EQ(manager.CloseAll(), 1u);
    EXPECT_EQ(access.capture(), nullptr);
    EXPECT_EQ(manager.CaptureGraphStop(), 0u);
    ASSERT_EQ(manager.CaptureGraphStart(kDevice, 1920, 1080), 1u);
    EXPECT_TRUE(Device());
    EXPECT_EQ(manager.CaptureGraphStop(), 1u);
}

}  // namespace
}  // namespace qn::graphs::test
