// The transport-stream graph built with stand-ins for the outside filters,
// served by their class ids in this process: a source with its control
// interface, and a demultiplexer that offers program 0's pins named as the
// graph looks for them, typed from a recording the recorder made into memory.
// The build adds the system filters' decoders and the (test) renderers and
// configures both renderers; a first-choice audio decoder that refuses the
// pin gives way to the second; a stop tells the source, stops the graph and
// releases every filter; a demultiplexer that withholds the audio PID makes
// the build give up after its five seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/avfilters/core/ByteSource.h"
#include "platform/avfilters/core/Demuxer.h"
#include "platform/avfilters/playback/StreamMediaType.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Runtime.h"
#include "sdk/graphs/TsFilterGraph.h"
#include "sdk/graphs/recorder/TsRing.h"
#include "tests/sdk/graphs/RecorderQueueFixture.h"
#include "tests/support/graphs/ScriptedFilter.h"
#include "tests/support/graphs/TestRenderers.h"

namespace {

using qn::graphs::test::ITestRendererProbe;
using qn::graphs::test::PinScript;
using qn::graphs::test::RefsOf;
using qn::graphs::test::RendererRecord;
using qn::graphs::test::ScriptedFilter;

// The source's control interface, recording what it is told.
class SourceControl final : public CUnknown, public ITsSourceControl {
public:
    // Without an outer unknown the object counts its own references, starting from none; SetUp
    // adds the first.
    SourceControl() : CUnknown(L"TS source control", nullptr) {}
    QN_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** object) override {
        if (riid == IID_ITsSourceControl) return GetInterface(static_cast<ITsSourceControl*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE SetCardIndex(LONG card) override {
        this->card = card;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved(LONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetPacketSize(LONG size) override {
        packetSize = size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE StopSource() override {
        ++stops;
        return S_OK;
    }
    // The 7 comes back from GetSourceStatus in the build test, which shows that the status was
    // read through this interface.
    HRESULT STDMETHODCALLTYPE GetStatus(LONG* status) override {
        *status = 7;
        return S_OK;
    }
    // Kept only to be compared with the writer a test passed in; nothing is written through it.
    HRESULT STDMETHODCALLTYPE SetLogWriter(void* log) override {
        this->log = log;
        return S_OK;
    }
    // A value no build here passes, so the 0 expected later shows that SetCardIndex was really
    // called.
    LONG card = -99;
    LONG packetSize = 0;
    int stops = 0;
    void* log = nullptr;
};

// A recording of a few frames into memory, as the ring holds it.
std::vector<uint8_t> RecordIntoMemory(int frames) {
    CFFmpegEncoderPro recorder(nullptr);
    recorder.SetRingPackets(20000);
    EXPECT_TRUE(qn::test::LoadRecorder(recorder));
    qn::test::RecorderQueuePairs queues(16);
    EXPECT_TRUE(queues.GiveTo(recorder));
    EXPECT_EQ(recorder.OpenBuffer(), 1u);
    EXPECT_EQ(recorder.StartEncoderThread(), 1u);
    // Picture k and sound k are queued for the same time, t plus k frames, with the first at 100
    // frames rather than at 0.
    const int64_t t = 100 * qn::test::kFrame100ns;
    for (int k = 0; k < frames; ++k) {
        EXPECT_TRUE(queues.QueueVideo(t + k * qn::test::kFrame100ns, k));
        EXPECT_TRUE(queues.QueueAudio(t + k * qn::test::kFrame100ns, k));
    }
    // Waits until the recorder has given back every queue entry, so that no queued frame is lost
    // when the thread is stopped.
    EXPECT_TRUE(queues.WaitAllFree(60000));
    recorder.StopEncoderThread();
    qn::recorder::TsRing* ring = recorder.Ring();
    recorder.CloseBuffer();
    // Waiting counts packets, so the size in bytes is that count times kPacketSize. The thread is
    // stopped and the buffer closed by now, so the count cannot grow between sizing and copying.
    std::vector<uint8_t> ts(static_cast<size_t>(ring->Waiting()) * qn::recorder::TsRing::kPacketSize);
    ring->CopyOut(ts.data(), static_cast<int32_t>(ring->Waiting()), qn::recorder::TsRing::kPacketSize, nullptr);
    return ts;
}

// What the stand-ins are made with, for the test that registers them.
struct StandIns {
    CMediaType videoType;
    CMediaType audioType;
    // Leaves the pin for PID 257 off the demultiplexer, so that the build looks for it in vain.
    bool withholdAudio = false;
    qn::com::ComPtr<SourceControl> control;
    // Held by each stand-in made (its count tells when they are gone).
    qn::com::ComPtr<SourceControl> tracker;
};
// The factory functions get no argument of the test's own, so they read here what to build. It has
// to be set before a class is asked for, which SetUp does ahead of registering.
StandIns* g_standIns = nullptr;

CUnknown* MakeSource(IUnknown*, HRESULT* result) {
    PinScript out;
    out.name = L"Output";
    CMediaType stream;
    stream.SetType(&MEDIATYPE_Stream);
    stream.SetSubtype(&MEDIASUBTYPE_MPEG2_TRANSPORT);
    out.types = {stream};
    auto* filter = new ScriptedFilter({out}, -1);
    // The filter answers for the control interface with the test's own object, so what the build
    // tells the source can be read from types_->control afterwards.
    filter->Offer(IID_ITsSourceControl, static_cast<ITsSourceControl*>(g_standIns->control.Get()));
    *result = S_OK;
    return filter;
}

// Makes one input pin and up to two outputs. The graph finds the outputs by name, with the PID in
// decimal: 257 is 0x101, the audio, and 256 is 0x100, the video.
CUnknown* MakeDemultiplexer(IUnknown*, HRESULT* result) {
    PinScript in;
    in.direction = PINDIR_INPUT;
    in.name = L"Input";
    std::vector<PinScript> pins{in};
    PinScript audio;
    audio.name = L"PID 257 @ Prog# 0";
    audio.types = {g_standIns->audioType};
    if (!g_standIns->withholdAudio) pins.push_back(audio);
    PinScript video;
    video.name = L"PID 256 @ Prog# 0";
    video.types = {g_standIns->videoType};
    pins.push_back(video);
    auto* filter = new ScriptedFilter(pins, -1);
    // Offered for its reference count: the demultiplexer holds the tracker while it lives, and
    // TearDown checks that the count is back to 1.
    filter->Offer(IID_ITsSourceControl, static_cast<ITsSourceControl*>(g_standIns->tracker.Get()));
    *result = S_OK;
    return filter;
}

const qn::com::FactoryEntry kStandIns[] = {
    {L"TS Source stand-in", &CLSID_TsSource, &MakeSource, nullptr},
    {L"Demux stand-in", &CLSID_TsDemultiplexer, &MakeDemultiplexer, nullptr},
};

class TsGraphBuild : public ::testing::Test {
protected:
    // Makes the recording once for the whole suite and takes the two pin types from it. types_ is
    // assigned only after the demuxer has opened, so a failure leaves it null and SetUp stops each
    // test at its first check.
    static void SetUpTestSuite() {
        const std::vector<uint8_t> ts = RecordIntoMemory(12);
        std::string error;
        auto demuxer = qn::av::Demuxer::Open(std::make_shared<qn::av::MemoryByteSource>(ts), {}, &error);
        ASSERT_NE(demuxer, nullptr) << error;
        types_ = new StandIns;
        for (const qn::av::DemuxedStream& s : demuxer->Streams()) {
            // A stream that is missing leaves its type at GUID_NULL, which SetUp checks for.
            if (s.id == 0x100) types_->videoType = qn::av::filters::StreamMediaType(s.format, false);
            if (s.id == 0x101) types_->audioType = qn::av::filters::StreamMediaType(s.format, false);
        }
    }
    static void TearDownTestSuite() {
        delete types_;
        types_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(types_, nullptr);
        ASSERT_NE(*types_->videoType.Type(), GUID_NULL) << "the recording has its video on PID 256";
        ASSERT_NE(*types_->audioType.Type(), GUID_NULL) << "and its audio on 257";
        // types_ is shared by the suite and one test sets this flag, so it is put back each time.
        types_->withholdAudio = false;
        types_->control.Attach(new SourceControl);
        // The new object's count is 0 and Attach adds nothing, so this is the reference the ComPtr
        // will release. The check for 1 in TearDown rests on it.
        types_->control->NonDelegatingAddRef();
        types_->tracker.Attach(new SourceControl);
        types_->tracker->NonDelegatingAddRef();
        g_standIns = types_;
        ASSERT_EQ(qn::com::RegisterClassesInProcess(kStandIns, 2, cookies_), S_OK);
    }
    void TearDown() override {
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        // Read while the ComPtrs still hold their one reference each; a higher count means that a
        // filter outlived its graph.
        EXPECT_EQ(RefsOf(static_cast<ITsSourceControl*>(types_->control.Get())), 1u) << "the source is gone";
        EXPECT_EQ(RefsOf(static_cast<ITsSourceControl*>(types_->tracker.Get())), 1u) << "every stand-in is gone";
        types_->control = nullptr;
        types_->tracker = nullptr;
        g_standIns = nullptr;
    }
    // Gives the calls the test renderer recorded, or an empty list after a failed check when the
    // filter has no probe.
    std::vector<std::string> Calls(IBaseFilter* renderer) {
        qn::com::ComPtr<ITestRendererProbe> probe;
        EXPECT_EQ(qn::com::ComPtr<IBaseFilter>(renderer).As(&probe), S_OK);
        RendererRecord record;
        if (probe) probe->Snapshot(&record);
        return record.calls;
    }
    // Matches the whole text, arguments included, but not the order or the number of calls.
    static bool Has(const std::vector<std::string>& calls, const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    static StandIns* types_;
    // One cookie for each entry of kStandIns, filled by the registration and revoked in TearDown.
    DWORD cookies_[2] = {0, 0};
    qn::test::RecorderLog log_;
};
StandIns* TsGraphBuild::types_ = nullptr;

TEST_F(TsGraphBuild, BuildsDecodersAndRenderersForProgramZeroAndAStopReleasesEverything) {
    CTSFilterGraph graph(0, 0);
    ASSERT_EQ(graph.Create(), 1);
    // 256 and 257 are the PIDs in the demultiplexer's pin names, and 188 reaches the source as its
    // packet size.
    ASSERT_EQ(graph.OpenWithPids(256, 257, 3, 0, 188, 0, &log_.writer), 1) << log_.Text();
    EXPECT_EQ(graph.IsOpened(), 1);
    EXPECT_EQ(log_.Count("ConnectFilter Successed!!"), 1u);
    SourceControl& control = *types_->control.Get();
    EXPECT_EQ(control.card, 0);
    EXPECT_EQ(control.packetSize, 188);
    EXPECT_EQ(control.log, &log_.writer);
    EXPECT_EQ(graph.GetSourceStatus(), 7);

    CCreateTSGraph* builder = graph.Builder();
    ASSERT_NE(builder, nullptr);
    ASSERT_EQ(builder->GetVideoDecoders().size(), 1u);
    ASSERT_EQ(builder->GetAudioDecoders().size(), 1u);
    ASSERT_EQ(builder->GetVideoRenderers().size(), 1u);
    ASSERT_EQ(builder->GetAudioRenderers().size(), 1u);
    const std::vector<std::string> video = Calls(builder->GetVideoRenderers()[0].Get());
    // Both renderers get the schedule mode, card and channel; the rectangles and the suspend flag
    // go to the video one, the volume to the audio one.
    for (const char* call : {"SetScheduleMode 0", "SetCardIndex 0", "SetRenderChannel 2", "SetSourceRect 0 0 0 0",
                             "SetDestRect 0 0 720 576", "SetRenderSuspended 0"}) {
        EXPECT_TRUE(Has(video, call)) << call;
    }
    const std::vector<std::string> audio = Calls(builder->GetAudioRenderers()[0].Get());
    for (const char* call : {"SetScheduleMode 0", "SetCardIndex 0", "SetRenderChannel 2", "SetVolume 255"}) {
        EXPECT_TRUE(Has(audio, call)) << call;
    }

    EXPECT_EQ(graph.Play(), 1);
    EXPECT_EQ(log_.Count("Filter Run!!"), 1u);
    EXPECT_EQ(graph.Stop(), 1) << log_.Text();
    // The source is told to stop exactly once, and its control object can still be read here
    // because types_ holds a reference to it.
    EXPECT_EQ(control.stops, 1);
    EXPECT_EQ(log_.Count("StopCapture!!"), 1u);
    EXPECT_EQ(log_.Count("Stop Successed!!"), 1u);
    EXPECT_EQ(graph.Builder(), nullptr);
    EXPECT_EQ(graph.GetGraph(), nullptr) << "no graph, so no filter left in one";
}

TEST_F(TsGraphBuild, OpenBuildsTheDefaultProgramSilently) {
    CTSFilterGraph graph(0, 0);
    ASSERT_EQ(graph.Create(), 1);
    ASSERT_EQ(graph.Open(L"not used"), 1);
    EXPECT_EQ(graph.IsOpened(), 1);
    EXPECT_EQ(types_->control->log, nullptr) << "no log writer";
    EXPECT_EQ(types_->control->packetSize, 188);
    EXPECT_EQ(graph.Stop(), 1);
    // Open was not given log_, so the 0 shows that nothing reached it by another way.
    EXPECT_EQ(log_.Count("!!"), 0u) << log_.Text();
}

TEST_F(TsGraphBuild, AFirstChoiceAudioDecoderThatRefusesThePinGivesWayToTheSecond) {
    // AC-3 sound: the first choice decodes MPEG audio only, the second AC-3.
    qn::av::StreamFormat ac3;
    ac3.kind = qn::av::StreamKind::Audio;
    ac3.codec = AV_CODEC_ID_AC3;
    ac3.formatTag = 0x2000;
    ac3.sampleRate = 48000;
    ac3.channels = 2;
    ac3.bitRate = 192000;
    // The pin types belong to the whole suite, so the MPEG type is kept and put back right after
    // the build, before an assertion can leave the test.
    const CMediaType mpeg = types_->audioType;
    types_->audioType = qn::av::filters::StreamMediaType(ac3, false);
    CTSFilterGraph graph(0, 0);
    ASSERT_EQ(graph.Create(), 1);
    const BOOL built = graph.OpenWithPids(256, 257, 0x81, 0, 188, 0, &log_.writer);
    types_->audioType = mpeg;
    ASSERT_EQ(built, 1) << log_.Text();
    ASSERT_EQ(graph.Builder()->GetAudioDecoders().size(), 1u);
    CLSID decoder{};
    EXPECT_EQ(graph.Builder()->GetAudioDecoders()[0]->GetClassID(&decoder), S_OK);
    // One decoder in the list, and it is the second choice: the one that refused the pin was not
    // kept.
    EXPECT_EQ(decoder, CLSID_Ac3Filter);
    EXPECT_EQ(graph.Stop(), 1);
}

TEST_F(TsGraphBuild, ADemultiplexerWithoutTheAudioPinMakesTheBuildGiveUpAfterFiveSeconds) {
    types_->withholdAudio = true;
    CTSFilterGraph graph(0, 0);
    ASSERT_EQ(graph.Create(), 1);
    // A steady clock, so a change of the system time cannot disturb the measured wait.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(graph.Open(L""), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 4.5);
    EXPECT_LT(seconds, 10.0) << "five seconds and the build around them";
    EXPECT_EQ(log_.Count("Create OutputPIN  Failed!!"), 0u) << "Open gives no log writer";
    // Builds again on the same object and waits its five seconds a second time, now with a writer,
    // so the failure is logged once.
    EXPECT_EQ(graph.OpenWithPids(256, 257, 3, 0, 188, 0, &log_.writer), 0);
    EXPECT_EQ(log_.Count("Create OutputPIN  Failed!!"), 1u) << log_.Text();
    // Gives 1 although the build failed, because the source had been made before the pin was
    // missed and can still be told to stop.
    EXPECT_EQ(graph.Stop(), 1) << "source and graph stop; everything is released";
}

}  // namespace
