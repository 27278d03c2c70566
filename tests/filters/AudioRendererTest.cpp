// The audio renderer through its pin and its private interface, over a
// scripted exchange: the types it takes, what it puts in the frame records,
// and which samples it drops or counts as late.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "filters/audiorenderer/AudioRenderer.h"
#include "platform/com/ComPtr.h"
#include "tests/filters/AudioScript.h"
#include "tests/filters/PictureSource.h"
#include "tests/platform/graph/ToyFilters.h"

using namespace qn::filters;
using namespace qn::filters::test;

namespace {

constexpr REFERENCE_TIME F = kAudioFrameTime;
constexpr REFERENCE_TIME kSecond = 10000000;

// Takes the block align apart from channels and bits, so a case can state a format whose fields
// contradict each other. For 48 kHz stereo with a block align of 4 the derived byte rate is
// 192,000. A `bytes` value at or above the structure's size changes nothing.
CMediaType WaveType(WORD tag, WORD channels, DWORD rate, WORD bits, WORD blockAlign,
                    ULONG bytes = sizeof(WAVEFORMATEX)) {
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *wave = WAVEFORMATEX{};
    wave->wFormatTag = tag;
    wave->nChannels = channels;
    wave->nSamplesPerSec = rate;
    wave->wBitsPerSample = bits;
    wave->nBlockAlign = blockAlign;
    wave->nAvgBytesPerSec = rate * blockAlign;
    // Cutting the block comes last because the writes above need room for the whole structure. At
    // 12 bytes the block ends just after nAvgBytesPerSec, so nBlockAlign and wBitsPerSample are no
    // longer in it.
    if (bytes < sizeof(WAVEFORMATEX)) type.ReallocFormatBuffer(bytes);
    return type;
}

CMediaType Stereo48k() { return WaveType(1, 2, 48000, 16, 4); }

// Holds one renderer made over the scripted exchange and, once Connect is called, a source that
// feeds its pin. Tests set the renderer up through `control`, call Connect and Run, push samples
// with Send, and read the outcome from `script` and `graph`. Everything runs on the calling thread
// unless a test starts its own.
class AudioRig {
public:
    AudioRig() {
        HRESULT hr = S_OK;
        CUnknown* made = CQuarnelAudioRenderer::CreateInstance(nullptr, &hr, ScriptedExchange());
        EXPECT_EQ(hr, S_OK);
        renderer = static_cast<CQuarnelAudioRenderer*>(made);
        // This query takes the reference that keeps the renderer alive. `renderer` and `control`
        // are plain pointers into the same object and hold no reference, so neither may be used
        // once `filter` is released.
        EXPECT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
        control = renderer;
        renderer->JoinFilterGraph(&graph, L"audio renderer");
    }
    // Both filters are stopped before their pins are disconnected, because a base class pin
    // refuses to disconnect while its filter is not stopped. They leave the graph last but still
    // in the body, as `graph` is a member and a filter keeps only an uncounted pointer to it.
    // `source` is null if Connect was never called.
    ~AudioRig() {
        renderer->Stop();
        if (source) {
            source->Stop();
            source->Pin()->Disconnect();
            source->JoinFilterGraph(nullptr, nullptr);
        }
        renderer->InputPin()->Disconnect();
        renderer->JoinFilterGraph(nullptr, nullptr);
    }
    AudioRig(const AudioRig&) = delete;
    AudioRig& operator=(const AudioRig&) = delete;

    // The source joins the graph before the outcome of the connection is known, so the destructor
    // has to undo a refused connection as well as a made one.
    HRESULT Connect(CMediaType type) {
        source.Attach(PictureSource::Create(std::move(type)));
        source->JoinFilterGraph(&graph, L"source");
        return qn::graph::test::ConnectFilters(source.Get(), 0, renderer, 0);
    }
    // The renderer starts first, so it is already running when the source can deliver. A failed
    // assertion here leaves only this helper; the calling test goes on.
    void Run() {
        ASSERT_EQ(renderer->Run(0), S_OK);
        ASSERT_EQ(source->Run(0), S_OK);
    }
    // One sample of 48 kHz stereo (`count` pairs, 40 ms unless said, every
    // value `value`) at [start, end).
    HRESULT Send(REFERENCE_TIME start, REFERENCE_TIME end = -1, int16_t value = 1000, int count = kPairsPerFrame) {
        // Left and right are interleaved, two values to a pair. A whole frame at 48 kHz is 48,000
        // * 0.04 = 1,920 pairs, or 7,680 bytes.
        const std::vector<int16_t> pairs(2 * std::size_t(count), value);
        std::vector<uint8_t> bytes(pairs.size() * 2);
        std::memcpy(bytes.data(), pairs.data(), bytes.size());
        Push push;
        push.start = start;
        // A negative end stands for one frame's length after the start. Send(-F) therefore covers
        // [-F, 0), while an explicit end of 0 would be kept.
        push.end = end >= 0 ? end : start + F;
        // The push only points at the local buffer, which lives until Deliver has returned.
        push.bytes = &bytes;
        return source->Deliver(push);
    }

    // The order of these members matters: `script` must exist before `scoped` is built from it,
    // and both must exist before the constructor's body asks for the scripted exchange.
    // Destruction runs the other way, so the filters are released before the graph and the script
    // go.
    AudioScript script;
    ScopedScript scoped{script};
    qn::graph::test::EventGraph graph;
    qn::com::ComPtr<IBaseFilter> filter;
    CQuarnelAudioRenderer* renderer = nullptr;  // held through `filter`
    IQuarnelAudioRenderer* control = nullptr;
    qn::com::ComPtr<PictureSource> source;
};

struct TypeCase {
    const char* name;
    CMediaType type;
    bool accepted;
};

// Every case carries the PCM subtype, so the float and extensible ones can be refused only for
// their format tag. Acceptance does not promise sound: six channels connect here, yet a later test
// shows they give no frame. A 16-bit stereo frame is 2 * 2 = 4 bytes, which is why a block align
// of 2 is too small.
std::vector<TypeCase> TypeCases() {
    return {
        {"Pcm44k", WaveType(1, 2, 44100, 16, 4), true},
        {"SixChannels", WaveType(1, 6, 48000, 16, 12), true},
        {"TwentyFourBits", WaveType(1, 2, 48000, 24, 6), true},
        {"Float", WaveType(3, 2, 48000, 32, 8), false},
        {"Extensible", WaveType(0xFFFE, 2, 48000, 16, 4), false},
        {"RateZero", WaveType(1, 2, 0, 16, 4), false},
        {"BlockAlignZero", WaveType(1, 2, 48000, 16, 0), false},
        {"BlockAlignBelowAFrame", WaveType(1, 2, 48000, 16, 2), false},
        {"TwelveByteBlock", WaveType(1, 2, 48000, 16, 4, 12), false},
    };
}

class AudioTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(AudioTypes, ConnectOnlyAsWholePcmBlocks) {
    AudioRig rig;
    // The type is tried twice, by asking the renderer directly and by a real connection, and both
    // must agree. A refused connection must also leave the pin unconnected.
    EXPECT_EQ(rig.renderer->CheckMediaType(&GetParam().type), GetParam().accepted ? S_OK : E_INVALIDARG);
    const HRESULT hr = rig.Connect(GetParam().type);
    EXPECT_EQ(SUCCEEDED(hr), GetParam().accepted) << std::hex << hr;
    EXPECT_EQ(rig.renderer->InputPin()->IsConnected(), GetParam().accepted);
}

// The case name becomes part of the test's name, so it must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, AudioTypes, ::testing::ValuesIn(TypeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioRenderer, LayoutsItCannotConvertConnectAndGiveNoFrame) {
    AudioRig rig;
    ASSERT_EQ(rig.Connect(WaveType(1, 6, 48000, 16, 12)), S_OK);
    rig.Run();
    // Delivery still succeeds, so the source sees no error although its samples are discarded.
    for (int k = 0; k < 4; ++k) ASSERT_EQ(rig.Send(k * F), S_OK);
    EXPECT_TRUE(rig.script.HandOvers().empty());
}

TEST(AudioRenderer, RecordsCarryTheVolumeTheModeTheSizeAndTheFirstStart) {
    AudioRig rig;
    // Values out of range are not reported: both calls return 0, but a volume of 300 is held as
    // 255 and a mode of 7 reads back as 0. The time base set below must leave no trace in the
    // expected times.
    EXPECT_EQ(rig.control->SetVolume(300), 0u);
    EXPECT_EQ(rig.control->SetAudioChannel(7), 0u);
    EXPECT_EQ(rig.control->SetRenderChannel(1), 0u);
    EXPECT_EQ(rig.control->SetTimeBase(5, 0), 0u);
    EXPECT_EQ(rig.renderer->Settings().volume, 255u);
    EXPECT_EQ(rig.renderer->Settings().channelMode, 0u);
    ASSERT_EQ(rig.Connect(Stereo48k()), S_OK);
    rig.Run();
    const REFERENCE_TIME t0 = 3 * kSecond;
    for (int k = 0; k < 4; ++k) ASSERT_EQ(rig.Send(t0 + k * F), S_OK);
    const auto h = rig.script.HandOvers();
    // Each sample is exactly one frame long, so four samples give four hand-overs with nothing
    // left over.
    ASSERT_EQ(h.size(), 4u);
    for (std::size_t i = 0; i < h.size(); ++i) {
        EXPECT_EQ(h[i].path, ExchangePath::Render1);
        EXPECT_EQ(h[i].record.size, kAudioFrameBytes);
        EXPECT_EQ(h[i].record.time, t0 + int64_t(i) * F + kHandOverDelay);  // a period after its stream time
        // The first start stays the same in every record while the record's own time advances by
        // F. Only the first record asks for a rebase.
        EXPECT_EQ(h[i].record.firstSampleTime, t0);
        EXPECT_EQ(h[i].record.rebase, i == 0 ? 1u : 0u);
        EXPECT_EQ(h[i].record.end, 0u);
        EXPECT_EQ(h[i].record.volume, 255u);
        EXPECT_EQ(h[i].record.channelMode, 0u);
    }
    // The second frame is looked at because its first place holds the last pair of the sample
    // before; the first frame has no such sample.
    EXPECT_EQ(h[1].pairs[0], 1000);
    EXPECT_EQ(rig.control->SetAudioChannel(3), 0u);
    EXPECT_EQ(rig.renderer->Settings().channelMode, 3u);
}

TEST(AudioRenderer, SamplesPastTheDurationAreDroppedAndNotLate) {
    AudioRig rig;
    // Ten seconds are 100,000,000 units of 100 ns, which fits the int32_t argument.
    ASSERT_EQ(rig.control->SetStreamDuration(static_cast<int32_t>(10 * kSecond), 0), 0u);
    ASSERT_EQ(rig.Connect(Stereo48k()), S_OK);
    rig.Run();
    // The ten samples start 200 ms past the duration. If dropped samples counted as late, ten
    // would be enough to complete the stream, as seven late ones do in the next test.
    for (int k = 0; k < 10; ++k) ASSERT_EQ(rig.Send(10 * kSecond + 2000000 + k * F), S_OK);
    // A sample that starts before time zero is dropped too.
    ASSERT_EQ(rig.Send(-F), S_OK);
    EXPECT_TRUE(rig.script.HandOvers().empty());
    EXPECT_EQ(rig.renderer->LateCount(), 0u);
    EXPECT_EQ(rig.graph.Count(EC_COMPLETE), 0);
}

// Late counting starts at the duration less the in point, here 10 s - 2 s = 8 s. The samples start
// at 8.04 s, 8.08 s and so on; the sixth, at 8.24 s, reports nothing and the seventh, at 8.28 s,
// completes. On render channel 2 the same samples play but no completion is reported.
TEST(AudioRenderer, TheSeventhSampleAfterTheDurationLessTheInPointCompletes) {
    for (const int32_t channel : {0, 2}) {
        AudioRig rig;
        ASSERT_EQ(rig.control->SetRenderChannel(channel), 0u);
        ASSERT_EQ(rig.control->SetStreamDuration(static_cast<int32_t>(10 * kSecond), 0), 0u);
        ASSERT_EQ(rig.control->SetPlayRange(static_cast<int32_t>(2 * kSecond), 0, 0, 1, 0, 0), 0u);
        ASSERT_EQ(rig.Connect(Stereo48k()), S_OK);
        rig.Run();
        for (int k = 0; k < 6; ++k) ASSERT_EQ(rig.Send(8 * kSecond + F + k * F), S_OK);
        EXPECT_EQ(rig.graph.Count(EC_COMPLETE), 0);
        ASSERT_EQ(rig.Send(8 * kSecond + 7 * F), S_OK);
        EXPECT_EQ(rig.graph.Count(EC_COMPLETE), channel == 2 ? 0 : 1) << "channel " << channel;
        EXPECT_EQ(rig.script.HandOvers().size(), 7u);  // late samples still play
    }
}

TEST(AudioRenderer, AGapOf300MillisecondsMakesTheStreamIrregularForTwoSamples) {
    AudioRig rig;
    ASSERT_EQ(rig.Connect(Stereo48k()), S_OK);
    rig.Run();
    std::vector<bool> regular;
    REFERENCE_TIME t = 0;
    for (int k = 0; k < 6; ++k) {
        // The starts are 0, 40 and 80 ms, then 420, 460 and 500 ms. The flag is read after each
        // sample, so it falls with the one after the gap, stays down for the next and is up again
        // at 500 ms.
        if (k == 3) t += 3000000;
        ASSERT_EQ(rig.Send(t), S_OK);
        regular.push_back(rig.renderer->Regular());
        t += F;
    }
    EXPECT_EQ(regular, (std::vector<bool>{true, true, true, false, false, true}));
}

// The stream ends 20 ms into a frame: that frame goes to the card, its sound
// then silence, before the end is reported; an end while stopped sends
// nothing.
TEST(AudioRenderer, TheEndOfTheStreamSendsThePartFilledFrame) {
    AudioRig rig;
    ASSERT_EQ(rig.Connect(Stereo48k()), S_OK);
    rig.Run();
    ASSERT_EQ(rig.Send(0, F), S_OK);
    ASSERT_EQ(rig.Send(F, F + F / 2, 700, kPairsPerFrame / 2), S_OK);
    // The second sample fills only half a frame, so its data wait in the renderer until more
    // arrive or the stream ends.
    ASSERT_EQ(rig.script.HandOvers().size(), 1u);
    EXPECT_EQ(rig.graph.Count(EC_COMPLETE), 0);
    ASSERT_EQ(rig.renderer->InputPin()->EndOfStream(), S_OK);
    const auto h = rig.script.HandOvers();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].record.time, F + kHandOverDelay);
    // The conversion gives each pair one place later: first the last pair of the sample before.
    EXPECT_EQ(h[1].pairs[0], 1000);
    // Index 2 * p is the left value of pair p. Because of the shift by one place, only 959 of the
    // 960 pairs sent appear, in places 1 to 959; place 960 is already silence.
    for (int p = 1; p < kPairsPerFrame / 2; ++p) ASSERT_EQ(h[1].pairs[2 * p], 700) << p;
    for (int p = kPairsPerFrame / 2; p < kPairsPerFrame; ++p) ASSERT_EQ(h[1].pairs[2 * p], 0) << p;
    EXPECT_TRUE(rig.graph.WaitForEvent(EC_COMPLETE));

    rig.renderer->Stop();
    EXPECT_NE(rig.renderer->InputPin()->EndOfStream(), S_OK);
    EXPECT_EQ(rig.script.HandOvers().size(), 2u);
}

TEST(AudioRenderer, SuspendedSamplesReachNothingAndBusyReadsZero) {
    AudioRig rig;
    ASSERT_EQ(rig.Connect(Stereo48k()), S_OK);
    rig.Run();
    EXPECT_EQ(rig.control->SetRenderSuspended(1), 1u);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(rig.Send(k * F), S_OK);
    EXPECT_TRUE(rig.script.HandOvers().empty());
    // Starts at 1 so that reading 0 proves the call wrote it. These two methods return 1 where the
    // setters above return 0, and a null pointer gets the same answer.
    int32_t busy = 1;
    EXPECT_EQ(rig.control->GetRenderBusy(&busy), 1u);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(rig.control->GetRenderBusy(nullptr), 1u);
}

// Settings from two threads while samples stream: every frame handed over
// carries a volume and a mode that were set, and its pairs whole.
TEST(AudioRendererThreads, SettingsChangeWhileSamplesStream) {
    AudioRig rig;
    ASSERT_EQ(rig.Connect(Stereo48k()), S_OK);
    rig.Run();
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            // The ranges run past the limits on purpose: volumes up to 399 and modes up to 5,
            // while the records may hold at most 255 and 3.
            rig.control->SetVolume(i % 400);
            rig.control->SetAudioChannel(static_cast<int32_t>(i % 6));
            // The largest duration, 2,000,000,000, still fits an int32_t.
            rig.control->SetStreamDuration(static_cast<int32_t>(i % 3) * 1000000000, 0);
            rig.control->SetPlayRange(0, 0, static_cast<int32_t>(i), 1, 0, 0);
            rig.control->EnableRangeEnd(static_cast<int32_t>(i % 2));
            std::this_thread::yield();
        }
    });
    std::thread poller([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            // Samples that arrive while rendering is suspended are lost, so the number of
            // hand-overs depends on timing and is not checked.
            rig.control->SetRenderSuspended(static_cast<int32_t>(i % 5 == 0));
            int32_t busy = 0;
            rig.control->GetRenderBusy(&busy);
            std::this_thread::yield();
        }
    });
    // Each sample has its own value, 500 to 699, so a pair put together from two samples would
    // show as unequal channels.
    for (int k = 0; k < 200; ++k) ASSERT_EQ(rig.Send(k * F, -1, static_cast<int16_t>(500 + k)), S_OK);
    done = true;
    setter.join();
    poller.join();
    for (const AudioHandOver& h : rig.script.HandOvers()) {
        EXPECT_LE(h.record.volume, 255u);
        EXPECT_LE(h.record.channelMode, 3u);
        EXPECT_EQ(h.record.size, kAudioFrameBytes);
        for (std::size_t i = 2; i < h.pairs.size(); i += 2) ASSERT_EQ(h.pairs[i], h.pairs[i + 1]);
    }
}

// While the exchange has no free frame, a Stop returns within one of its waits.
TEST(AudioRenderer, StopReturnsWithinOneWaitForAFreeFrame) {
    AudioRig rig;
    ASSERT_EQ(rig.Connect(Stereo48k()), S_OK);
    rig.script.Hold(1000);
    rig.Run();
    // Delivery blocks while the renderer waits for a frame, so it needs its own thread. A failed
    // delivery is the normal way out once the filters stop, hence a return and not an assertion.
    std::thread pusher([&] {
        for (int k = 0; k < 20; ++k) {
            if (FAILED(rig.Send(k * F))) return;
        }
    });
    // Stop must be called while a delivery is held up, so this waits up to about five seconds for
    // the first request for a frame.
    for (int i = 0; i < 5000 && rig.script.Lends() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(rig.script.Lends(), 0);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.renderer->Stop(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
    // Stopping the source before the join keeps the pusher from being left in a delivery.
    rig.source->Stop();
    pusher.join();
    // Asking again for each of the 20 samples would pass this bound, so it shows that the stop
    // ended the requests.
    EXPECT_LE(rig.script.Lends(), 2);
}

}  // namespace
