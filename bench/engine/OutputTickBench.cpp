// output_tick_bench: the whole output tick through the library on the
// simulated card (composition, the card write, the preview copy), read from
// the engine's histograms of each video and audio tick's work, the pacing and
// ring-room waits left out. Card time runs on the shared manual clock, one
// period at a time once both playback rings are ahead. Per case p50, p99 and
// max as fractions of the 40 ms period, each case with and without the three
// previews and bars; the target is a p99 of at most 1/8 of the period.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/engine/BenchCardEnvironment.h"
#include "bench/engine/EngineDriver.h"
#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/SharedClock.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/Vq8800playMainFunc.h"

namespace {

using namespace qn::soak;
constexpr uint64_t kWarmUpPeriods = 50;
constexpr uint64_t kMeasuredPeriods = 1000;
constexpr double kPeriodNs = 40e6;
constexpr double kTarget = 1.0 / 8.0;

// The engine of the library, with the tests' fake keying library in reach.
class BenchEngine : public CVq8800playMainFunc {
public:
    BenchEngine(uint32_t card, CVq8800playBoardSupport* board, CDmaManager* dma)
        : CVq8800playMainFunc(card, board, dma) {
        m_strModuleFolder = QN_FAKE_LIBRARY_FOLDER;
    }
};

class BenchFactory : public CCardComponentFactory {
public:
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma) override {
        return new BenchEngine(cardIndex, board, dma);
    }
};

void Environment() { qn::bench::UseOwnSimulatedCard("tickbench", true); }

struct Case {
    const char* name;
    int32_t mediaWidth = 720, mediaHeight = 576;
    bool captured = false;  // the live input shown
    bool dve = false;       // media in a DVE window
    bool overlay = false;   // a partly transparent overlay
    uint32_t mosaics = 0;
    bool keying = false;  // overlay mode 4 through the fake keying library
};

// Sets the case up; false when an operation refused its part.
bool Set(const Case& c) {
    const uint32_t card = 0;
    bool ok = true;
    if (c.keying) {
        ok = Quarnel_SetVideoOverlayMode(4, card) == 1;
        const float keying[16] = {};
        Quarnel_CapturedStreamSetVideoKeyingParam(keying, card);
    } else {
        Quarnel_SetVideoOverlayMode(1, card);
    }
    if (c.captured) {
        Quarnel_EnableCapturedStreamPlayback(card);
    } else {
        Quarnel_DisableCapturedStreamPlayback(card);
    }
    Quarnel_EnableMediaFilePlayback(card);
    if (c.dve) {
        Quarnel_MediaSetDveSourceWindow(0, 0, 720, 576, card);
        Quarnel_MediaSetDveDestWindow(360, 0, 352, 288, card);
        Quarnel_MediaEnablePlaybackDve(card);
    }
    if (c.mosaics != 0) {
        std::vector<MosaicRectangle> blocks;
        for (uint32_t i = 0; i < c.mosaics; ++i) {
            blocks.push_back(MosaicRectangle{i % 10 * 64 + 16, i / 10 * 52 + 20, 48, 40, 20});  // 7-pixel cells
        }
        ok = Quarnel_MediaSetMosaicRectangles(blocks.data(), c.mosaics, card) == 1 && ok;
    }
    if (c.overlay) {
        // Patches of alpha 128 over a third of the frame, sent once: the
        // output keeps laying the frame it holds.
        std::vector<uint32_t> patch(720 * 192, 0x80E0C040u);
        Quarnel_CgSetRectangle(0, 384, 720, 192, patch.data(), card);
        Quarnel_EnableCgOverlay(card);
        ok = Quarnel_CgUpdateOneFrame(card) == 1 && ok;
    }
    return ok;
}

void PrintSpread(const char* thread, const CTickHistogram::Snapshot& s, benchmark::State& state) {
    const double p50 = static_cast<double>(s.QuantileNs(0.5)) / kPeriodNs;
    const double p99 = static_cast<double>(s.QuantileNs(0.99)) / kPeriodNs;
    const double max = static_cast<double>(s.maxNs) / kPeriodNs;
    std::printf("    %s ticks %llu: p50 %.4f  p99 %.4f  max %.4f of the period; p99 / target (1/8) %.3f%s\n", thread,
                static_cast<unsigned long long>(s.total), p50, p99, max, p99 / kTarget,
                p99 <= kTarget ? "" : "  ABOVE THE TARGET");
    state.counters[std::string(thread) + "_p50"] = p50;
    state.counters[std::string(thread) + "_p99"] = p99;
    state.counters[std::string(thread) + "_max"] = max;
}

void Tick(benchmark::State& state, Case c, bool previews) {
    Environment();
    static BenchFactory factory;
    SetCardComponentFactory(&factory);
    qn::cardsim::CardCount();
    if (!qn::cardsim::SharedClockOn()) {
        state.SkipWithError("the shared manual clock is off");
        return;
    }
    qn::cardsim::AdvanceSharedClock(25 * kPeriod100ns);
    if (Quarnel_OpenCard(0, 0) != 1) {
        state.SkipWithError("card open failed");
        return;
    }
    CVq8800playMainFunc* engine = qn::api::FindOpenedApi(0)->GetEngine();
    {
        PreviewSet set;
        if (previews) set.SwitchOn(0);
        const bool ok = Set(c);
        int64_t t0 = 0;
        engine->GetCardTime(0, &t0);
        MediaProducer producer(c.mediaWidth, c.mediaHeight);
        producer.Start(t0);
        ClockDriver driver(producer);
        uint64_t stalls = 0;
        for (uint64_t i = 0; i < kWarmUpPeriods; ++i) stalls += driver.Advance() ? 0 : 1;
        engine->ResetTickWork();
        for (auto _ : state) {
            for (uint64_t i = 0; i < kMeasuredPeriods; ++i) stalls += driver.Advance() ? 0 : 1;
        }
        const CTickHistogram::Snapshot video = engine->VideoTickWork().Take();
        const CTickHistogram::Snapshot audio = engine->AudioTickWork().Take();
        producer.Stop();
        const char* shown = !previews ? "not set" : set.previewsOn && set.barsOn ? "on" : "REFUSED";
        std::printf("%s, %s: previews and bars %s; case set up %s; driver stalls %llu\n", c.name,
                    previews ? "three previews" : "no previews", shown, ok ? "fully" : "IN PART (refused)",
                    static_cast<unsigned long long>(stalls));
        PrintSpread("video", video, state);
        PrintSpread("audio", audio, state);
        std::fflush(stdout);
        Quarnel_CloseCard(0);
    }
    SetCardComponentFactory(nullptr);
}

const Case kMediaFull{.name = "media full frame"};
const Case kMediaScaled{.name = "352x288 media scaled", .mediaWidth = 352, .mediaHeight = 288};
const Case kDveOverLive{
    .name = "media DVE over the live input, overlay", .captured = true, .dve = true, .overlay = true};
const Case kMosaic{.name = "100 mosaic blocks", .mosaics = 100};
const Case kKeying{.name = "keying (fake library)", .captured = true, .keying = true};

#define TICK_CASE(name, c)                                                 \
    void name(benchmark::State& state) { Tick(state, c, false); }          \
    void name##Previews(benchmark::State& state) { Tick(state, c, true); } \
    BENCHMARK(name)->Iterations(1)->Unit(benchmark::kMillisecond);         \
    BENCHMARK(name##Previews)->Iterations(1)->Unit(benchmark::kMillisecond)

TICK_CASE(MediaFullFrame, kMediaFull);
TICK_CASE(MediaScaled352x288, kMediaScaled);
TICK_CASE(MediaDveOverLiveWithOverlay, kDveOverLive);
TICK_CASE(Mosaic100Blocks, kMosaic);
TICK_CASE(KeyingFakeLibrary, kKeying);

}  // namespace
