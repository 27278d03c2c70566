// Pacing of the video output on the simulated card in real time: a producer
// hands frames in on Render0 (through the library) for 60 s (QN_PACING_SECONDS
// changes it), idle and with every core kept busy. From the card's play-out
// log: frames on air against expected, underruns, repeats, out-of-order
// entries and drops (target 0 each); per frame the write lead (presentation
// minus the card time of the commit) and the tick lateness (the commit's card
// time minus the frame's own time), p50, p99 and max; and the scheduling the
// time-critical output thread was granted.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine/BenchCardEnvironment.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/os/Os.h"
#include "sdk/api/CardComponents.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/Vq8800playMainFunc.h"

namespace {

using namespace qn::cardsim;
constexpr int64_t F = 400000;

class PacedEngine : public CVq8800playMainFunc {
public:
    using CVq8800playMainFunc::CVq8800playMainFunc;
    std::string Scheduling() { return qn::os::GrantedScheduling(m_hVideoOutputThread); }
    VideoOutputCounters Counters() const { return GetVideoOutputCounters(); }
};

class PacedFactory : public CCardComponentFactory {
public:
    CVq8800playMainFunc* CreateEngine(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma) override {
        return new PacedEngine(cardIndex, board, dma);
    }
};

void Environment() { qn::bench::UseOwnSimulatedCard("pacing", false); }

// A frame whose pixel pairs encode k (one of 40,000), never black.
uint32_t Word(uint32_t k) {
    const uint32_t y0 = 32 + k % 200;
    const uint32_t y1 = 32 + k / 200 % 200;
    return y0 | 0x8000u | y1 << 16 | 0x80000000u;
}

struct Spread {
    double p50, p99, max;
};
Spread SpreadOf(std::vector<double> v) {
    if (v.empty()) return {0, 0, 0};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 99 / 100], v.back()};
}

void Pacing(benchmark::State& state, bool busy) {
    Environment();
    const char* secondsText = std::getenv("QN_PACING_SECONDS");
    const int seconds = secondsText != nullptr ? std::atoi(secondsText) : 60;
    static PacedFactory factory;
    SetCardComponentFactory(&factory);
    if (Quarnel_OpenCard(1, 0) != 1) {
        state.SkipWithError("card open failed");
        return;
    }
    auto* engine = static_cast<PacedEngine*>(qn::api::FindOpenedApi(0)->GetEngine());
    Quarnel_EnableMediaFilePlayback(0);
    // The first write after the open is stamped eight frames ahead, so the
    // card has nothing to show for those frames: that start is not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::atomic<bool> stop{false};
    std::vector<std::thread> burners;
    if (busy) {
        for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i) {
            burners.emplace_back([&] {
                volatile uint64_t x = 0;
                while (!stop.load(std::memory_order_relaxed)) x = x + 1;
            });
        }
    }
    const uint32_t frames = static_cast<uint32_t>(seconds * 25);
    std::map<uint64_t, uint32_t> byHash;
    std::vector<uint32_t> word(829440 / 4);
    for (uint32_t k = 0; k < frames; ++k) {
        std::fill(word.begin(), word.end(), Word(k));
        byHash[HashCardFrame(word.data(), 829440)] = k;
    }
    int64_t t0 = 0;
    engine->GetCardTime(0, &t0);
    const RingCounters before = GetRingCounters(0, FpgaRing::VideoPlayback, 0);
    std::thread producer([&] {
        for (uint32_t k = 0; k < frames && !stop.load(); ++k) {
            MediaFrame f{};
            while (Quarnel_Render0GetVideoFrameBuffer(&f, 0) == 0) {
                if (stop.load()) return;
            }
            CMemOps::Fill128(static_cast<uint32_t*>(f.data), Word(k), 829440 / 4);
            f.time = t0 + k * F;
            f.rebase = k == 0 ? 1 : 0;
            f.sourceWidth = 720;
            f.sourceHeight = 576;
            Quarnel_Render0RenderOneVideoFrame(f, 0);
        }
    });
    // The log keeps 256 entries: it is read every two seconds.
    std::map<uint64_t, PlayoutEntry> entries;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 2);
    for (auto _ : state) {
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            for (const PlayoutEntry& e : GetPlayoutLog(0, FpgaRing::VideoPlayback, 0)) entries[e.cardTime100ns] = e;
        }
    }
    stop = true;
    producer.join();
    for (std::thread& t : burners) t.join();
    const RingCounters after = GetRingCounters(0, FpgaRing::VideoPlayback, 0);

    uint32_t onAir = 0, repeats = 0, outOfOrder = 0;
    int64_t last = -1;
    bool started = false;
    std::vector<double> lead, lateness;
    for (const auto& [time, e] : entries) {
        const auto it = byHash.find(e.hash);
        if (it == byHash.end()) continue;
        const int64_t k = it->second;
        started = true;
        if (k == last) {
            // The last frame stays on show once the producer is done.
            if (k != static_cast<int64_t>(frames) - 1) ++repeats;
        } else {
            if (k < last) ++outOfOrder;
            ++onAir;
        }
        last = k;
        const int64_t presentation = static_cast<int64_t>(e.presentationTime) * 100;
        lead.push_back(static_cast<double>(presentation - static_cast<int64_t>(e.commitTime100ns)) / 10000.0);
        lateness.push_back(static_cast<double>(static_cast<int64_t>(e.commitTime100ns) - (presentation - 8 * F)) /
                           10000.0);
    }
    (void)started;
    const auto counters = engine->Counters();
    const Spread l = SpreadOf(lead), t = SpreadOf(lateness);
    std::printf(
        "%s: frames on air %u of %u expected; underruns %llu, repeats %u, out of order %u, drops %llu\n"
        "  write lead ms p50 %.2f p99 %.2f max %.2f; tick lateness ms p50 %.2f p99 %.2f max %.2f\n"
        "  output thread scheduling: %s\n",
        busy ? "busy" : "idle", onAir, frames, static_cast<unsigned long long>(after.underruns - before.underruns),
        repeats, outOfOrder, static_cast<unsigned long long>(counters.mediaDropped), l.p50, l.p99, l.max, t.p50, t.p99,
        t.max, engine->Scheduling().c_str());
    state.counters["on_air"] = onAir;
    state.counters["expected"] = frames;
    state.counters["repeats"] = repeats;
    state.counters["out_of_order"] = outOfOrder;
    state.counters["drops"] = static_cast<double>(counters.mediaDropped);
    state.counters["lead_p99_ms"] = l.p99;
    state.counters["late_p99_ms"] = t.p99;
    Quarnel_CloseCard(0);
    SetCardComponentFactory(nullptr);
}

void Idle(benchmark::State& state) { Pacing(state, false); }
void Busy(benchmark::State& state) { Pacing(state, true); }
BENCHMARK(Idle)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Busy)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
