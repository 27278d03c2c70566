// Switches between two files on air on the simulated card in real time,
// through the library's exports: an MPEG-2 program stream (A) and an MP4 file
// (B) of 2 s each take turns, each cued while the other plays and switched on
// air (Quarnel_MediaSwitch) once the one on air shows its picture kSwitchAt.
// 50 switches (QN_SWITCHES changes it). Per switch:
//   - the periods (40 ms) from the call to the cued file's first picture on
//     air, from the card's play-out log;
//   - the media graph manager's lock held in the switch's steps (prepare, run,
//     swap, stop and reset: CCardGraphManager::SwitchLockHolds), the longest
//     single hold and the total, as fractions of a period, and each step's;
//   - the seam repeats: the periods between the leaving file's last new
//     picture and the cued file's first, in which the output showed a
//     picture again (or kept it, nothing being due);
// each as p50 and p99 (and the repeats' max), beside the targets, as ratios
// against them: at p99 the cued file's first picture on air in the period
// after the leaving file's last (no repeat), and the lock's longest hold under
// half a period. A file on air whose graph reports its
// end before the switch point (the engine then pauses it) is counted; one
// that stops short of the switch point ends the run with the figures of the
// switches made.
// QN_SWITCH_TRACE names a file for every period on air and every call.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine/BenchCardEnvironment.h"
#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/LiveFpga.h"
#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/graphs/CardGraphManager.h"
#include "sdk/graphs/MediaGraphs.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/FrameCode.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TempRegistry.h"

namespace {

using namespace qn::cardsim;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 2;
constexpr uint64_t kPeriod = 400000;  // 100 ns
constexpr double kPeriodNs = 40e6;
constexpr int kFrames = 50;    // of each file
constexpr int kSwitchAt = 20;  // the picture of the file on air at which the switch is called
// The luma of each file's picture below its number.
constexpr std::array<uint8_t, 2> kLuma{80, 176};

qn::test::MuxRecipe ProgramStreamA() { return qn::test::OutputProgramStream(kFrames, kLuma[0]); }

qn::test::MuxRecipe Mp4B() { return qn::test::OutputMp4(kFrames, kLuma[1], 2000); }

// A picture on air: its file (0 A, 1 B, -1 unknown) and its number (-1: none).
struct Picture {
    int file = -1;
    int number = -1;
    bool operator==(const Picture&) const = default;
};

Picture ReadPicture(const uint8_t* frame) {
    Picture p;
    p.number = qn::test::ReadFrameNumber(frame, kWidth * 2, 2, kWidth, kHeight);
    const int y = frame[(kHeight * 3 / 4) * kWidth * 2 + kWidth];
    for (int f = 0; f < 2; ++f) {
        if (std::abs(y - kLuma[f]) < 24) p.file = f;
    }
    return p;
}

// One period's frame on air.
struct Shown {
    uint64_t cardTime = 0;
    Picture picture;
};

// Follows the card's video playback ring from a thread of its own: reads each
// newly committed frame once (so that the play-out log's hashes name
// pictures) and keeps every play-out log entry.
class OnAirLog {
public:
    OnAirLog() : thread_([this] { Run(); }) {}
    ~OnAirLog() {
        stop_ = true;
        thread_.join();
    }
    std::vector<Shown> History() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Shown> out;
        out.reserve(history_.size());
        for (const PlayoutEntry& e : history_) {
            const auto it = pictures_.find(e.hash);
            out.push_back({e.cardTime100ns, it == pictures_.end() ? Picture{} : it->second});
        }
        return out;
    }

private:
    void Run() {
        std::vector<uint8_t> frame(kFrameBytes);
        uint64_t commits = 0;
        while (!stop_.load()) {
            const RingCounters c = GetRingCounters(0, FpgaRing::VideoPlayback, 0);
            const uint64_t now = c.frames + c.count;
            const uint64_t fresh = std::min<uint64_t>(now - commits, c.count);
            commits = now;
            std::vector<std::pair<uint64_t, Picture>> read;
            for (uint64_t i = fresh; i > 0; --i) {
                const uint32_t slot =
                    (c.writeIndex + detail::kRingSlotCount - static_cast<uint32_t>(i)) % detail::kRingSlotCount;
                if (!ReadCardMemory(0, RingSlotAddress(FpgaRing::VideoPlayback, 0, slot), frame.data(), kFrameBytes)) {
                    continue;
                }
                read.emplace_back(HashCardFrame(frame.data(), kFrameBytes), ReadPicture(frame.data()));
            }
            const std::vector<PlayoutEntry> log = GetPlayoutLog(0, FpgaRing::VideoPlayback, 0);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const auto& [hash, picture] : read) pictures_.emplace(hash, picture);
                for (const PlayoutEntry& e : log) {
                    if (!history_.empty() && e.cardTime100ns <= history_.back().cardTime100ns) continue;
                    history_.push_back(e);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::mutex mutex_;
    std::map<uint64_t, Picture> pictures_;
    std::vector<PlayoutEntry> history_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Builds the library's own media graph manager and keeps it, its switch lock
// holds recorded, so that the benchmark can read them.
class KeptManagerFactory final : public CMediaGraphFactory {
public:
    CMediaGraphManager* CreateMediaGraphManager() override {
        CMediaGraphManager* made = CMediaGraphFactory::CreateMediaGraphManager();
        auto* manager = static_cast<CCardGraphManager*>(made);
        if (manager != nullptr) manager->RecordSwitchLockHolds(true);
        manager_ = manager;
        return made;
    }
    CCardGraphManager* Manager() const { return manager_.load(); }

private:
    std::atomic<CCardGraphManager*> manager_{nullptr};
};

// The value at fraction q of the sorted values (nearest rank).
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}
double Max(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// One switch as measured.
struct SwitchRecord {
    uint64_t callTime = 0;    // card time at the call
    double callMs = 0.0;      // the call's own duration
    uint32_t result = 0;      // what Quarnel_MediaSwitch gave
    int leaving = 0;          // the file on air before it
    bool endedEarly = false;  // it had ended (paused) before the switch point
    qn::graphs::SwitchHolds holds;
};

// The seam of one switch in the history: the first picture of the cued file
// from `callTime` on and what went before it.
struct Seam {
    bool found = false;
    uint64_t firstCued = 0;  // card time of the cued file's first picture on air
    int firstNumber = -1;    // its number
    int repeats = 0;         // periods without a new picture before it
    int unknown = 0;         // of them, periods whose frame was neither file's picture
    int leavingAfter = 0;    // pictures of the leaving file after it (up to the next switch)
};

Seam SeamOf(const std::vector<Shown>& history, const SwitchRecord& s, uint64_t nextCall) {
    Seam seam;
    const int cued = 1 - s.leaving;
    std::size_t first = 0;
    for (; first < history.size(); ++first) {
        if (history[first].cardTime >= s.callTime && history[first].picture.file == cued) break;
    }
    if (first == history.size() || first == 0) return seam;
    seam.found = true;
    seam.firstCued = history[first].cardTime;
    seam.firstNumber = history[first].picture.number;
    // Back from the entry before it over the entries that show the same frame:
    // the earliest of them is when that picture was new.
    const Picture last = history[first - 1].picture;
    std::size_t from = first - 1;
    while (from > 0 && history[from - 1].picture == last) --from;
    seam.repeats = static_cast<int>((seam.firstCued - history[from].cardTime) / kPeriod) - 1;
    if (last.file < 0) seam.unknown = static_cast<int>(first - from);
    for (std::size_t i = first + 1; i < history.size() && history[i].cardTime < nextCall; ++i) {
        if (history[i].picture.file == s.leaving) ++seam.leavingAfter;
    }
    return seam;
}

// The periods away from the seams, from the first file's first picture to the
// last seam, in which no new picture went on air.
int RepeatsElsewhere(const std::vector<Shown>& history, const std::vector<uint64_t>& seamStarts,
                     const std::vector<uint64_t>& seamEnds) {
    if (seamEnds.empty()) return 0;
    int repeats = 0;
    bool started = false;
    for (std::size_t i = 1; i < history.size() && history[i].cardTime <= seamEnds.back(); ++i) {
        started = started || history[i - 1].picture.file >= 0;
        if (!started) continue;
        const uint64_t t = history[i].cardTime;
        bool inSeam = false;
        for (std::size_t k = 0; k < seamStarts.size(); ++k) {
            if (t >= seamStarts[k] && t <= seamEnds[k]) inSeam = true;
        }
        if (inSeam) continue;
        const int gap = static_cast<int>((t - history[i - 1].cardTime) / kPeriod) - 1;
        repeats += gap + (history[i].picture == history[i - 1].picture ? 1 : 0);
    }
    return repeats;
}

// Waits, up to `ms`, until `done()`.
template <typename Done>
bool WaitFor(Done done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether a picture of `file` numbered `number` or more went on air at or after `since`.
bool OnAirSince(OnAirLog& log, int file, int number, uint64_t since, uint64_t* at = nullptr) {
    for (const Shown& s : log.History()) {
        if (s.cardTime >= since && s.picture.file == file && s.picture.number >= number) {
            if (at != nullptr) *at = s.cardTime;
            return true;
        }
    }
    return false;
}

void BM_MediaSwitch(benchmark::State& state) {
    qn::bench::UseOwnSimulatedCard("switch", false);
    const char* countText = std::getenv("QN_SWITCHES");
    const int switches = countText != nullptr ? std::max(1, std::atoi(countText)) : 50;

    qn::com::test::TempRegistry registry;
    for (const char* module : {QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE, QN_AVFILTERS_MODULE}) {
        qn::test::Subprocess tool(QN_REGSVR, {module});
        if (tool.Wait(60000) != 0) {
            state.SkipWithError("qn-regsvr could not register a module");
            return;
        }
    }
    qn::test::TempDir folder("switchbench");
    const std::array<std::string, 2> paths{folder.path() + "/A.mpg", folder.path() + "/B.mp4"};
    std::string error;
    if (!qn::test::WriteMuxRecipe(ProgramStreamA(), paths[0], &error) ||
        !qn::test::WriteMuxRecipe(Mp4B(), paths[1], &error)) {
        state.SkipWithError(("the files could not be written: " + error).c_str());
        return;
    }

    // The renderer modules must reach this program's copy of the library.
    if (::dlsym(RTLD_DEFAULT, "Quarnel_Render0RenderOneVideoFrame") !=
        reinterpret_cast<void*>(&Quarnel_Render0RenderOneVideoFrame)) {
        state.SkipWithError("the program does not export the library's functions");
        return;
    }
    static KeptManagerFactory factory;
    SetMediaGraphFactory(&factory);
    if (Quarnel_OpenCard(QN_OPEN_OWNER, 0) != 1) {
        state.SkipWithError("card open failed");
        return;
    }
    std::vector<SwitchRecord> records;
    std::vector<Shown> history;
    std::string failure;
    QnHandle endOfFile = 0;
    {
        OnAirLog log;
        CCardGraphManager* const manager = factory.Manager();
        // A switch resets the application's end-of-file event first: without
        // one it switches nothing.
        if (manager == nullptr || Quarnel_InitialEndOfFilePlaybackEvent(L"switchbench-eof", &endOfFile, 0) != 1 ||
            Quarnel_EnableMediaFilePlayback(0) != 1 || Quarnel_DisableCapturedStreamPlayback(0) != 1 ||
            Quarnel_MediaNextOpen(Wide(paths[0]).c_str(), 0) != 1) {
            failure = "media playback could not start";
        }
        int onAir = 0;
        uint64_t since = 0;
        if (failure.empty()) {
            Quarnel_MediaSwitch(0);
            if (!WaitFor([&] { return OnAirSince(log, 0, 0, 0, &since); }, 20000)) failure = "A never went on air";
        }
        for (auto _ : state) {
            for (int i = 0; i < switches && failure.empty(); ++i) {
                const int cued = 1 - onAir;
                if (Quarnel_MediaNextOpen(Wide(paths[cued]).c_str(), 0) != 1) {
                    failure = "the cued file could not be opened";
                    break;
                }
                // A file on air that ends early (its graph reports the end of
                // file and the engine pauses it) is counted.
                bool ended = false;
                const bool reached = WaitFor(
                    [&] {
                        ended = ended || qn::os::WaitForSingleObject(endOfFile, 0) == qn::os::WaitResult::Signaled;
                        return OnAirSince(log, onAir, kSwitchAt, since);
                    },
                    20000);
                if (!reached) {
                    uint32_t status = 0;  // 1 paused, 2 running
                    Quarnel_MediaGetStatus(&status, 0);
                    failure = "the file on air stopped before the switch point at switch " + std::to_string(i) +
                              " (status " + std::to_string(status) + (ended ? ", end of file signalled" : "") + ")";
                    break;
                }
                SwitchRecord r;
                r.leaving = onAir;
                r.endedEarly = ended;
                r.callTime = CardTime100ns(0);
                const auto start = Clock::now();
                r.result = Quarnel_MediaSwitch(0);
                r.callMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                r.holds = manager->SwitchLockHolds();
                records.push_back(r);
                if (!WaitFor([&] { return OnAirSince(log, cued, 0, r.callTime, &since); }, 20000)) {
                    failure = "the cued file never went on air";
                    break;
                }
                onAir = cued;
            }
        }
        // A few periods more, so that the last seam is in the log.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        history = log.History();
    }
    if (endOfFile != 0) Quarnel_CloseEndOfFilePlaybackEvent(endOfFile, 0);
    Quarnel_CloseCard(0);
    SetMediaGraphFactory(nullptr);
    if (const char* trace = std::getenv("QN_SWITCH_TRACE"); trace != nullptr) {
        if (FILE* out = std::fopen(trace, "w"); out != nullptr) {
            std::size_t next = 0;
            for (const Shown& shown : history) {
                for (; next < records.size() && records[next].callTime <= shown.cardTime; ++next) {
                    std::fprintf(out, "%.2f switch %zu (%.1f ms)\n",
                                 static_cast<double>(records[next].callTime) / kPeriod, next, records[next].callMs);
                }
                const Picture& p = shown.picture;
                std::fprintf(out, "%.2f %c%d\n", static_cast<double>(shown.cardTime) / kPeriod,
                             p.file < 0 ? '?' : "AB"[p.file], p.number);
            }
            std::fclose(out);
        }
    }
    if (!failure.empty()) {
        // What the card showed last, for the failure's message.
        failure += " (" + std::to_string(history.size()) + " periods on air; last:";
        for (std::size_t i = history.size() > 8 ? history.size() - 8 : 0; i < history.size(); ++i) {
            const Picture& p = history[i].picture;
            failure += " " + std::string(1, p.file < 0 ? '?' : "AB"[p.file]) + std::to_string(p.number);
        }
        failure += ")";
        state.SkipWithError(failure.c_str());
        if (records.empty()) return;
    }

    std::vector<double> latency, longest, total, repeats;
    std::array<std::vector<double>, qn::graphs::kSwitchSteps> steps;
    std::vector<double> callMs;
    std::vector<uint64_t> seamStarts, seamEnds;
    int unknown = 0, endedEarly = 0, leavingAfter = 0, notFirstPicture = 0, failedCalls = 0, missing = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SwitchRecord& r = records[i];
        const uint64_t next = i + 1 < records.size() ? records[i + 1].callTime : UINT64_MAX;
        const Seam seam = SeamOf(history, r, next);
        if (r.result != 1) ++failedCalls;
        longest.push_back(static_cast<double>(r.holds.longestNs) / kPeriodNs);
        total.push_back(static_cast<double>(r.holds.totalNs) / kPeriodNs);
        for (std::size_t k = 0; k < steps.size(); ++k)
            steps[k].push_back(static_cast<double>(r.holds.stepNs[k]) / kPeriodNs);
        callMs.push_back(r.callMs);
        if (!seam.found) {
            ++missing;
            continue;
        }
        latency.push_back(static_cast<double>(seam.firstCued - r.callTime) / static_cast<double>(kPeriod));
        // The picture a paused file left on air is shown until the switch:
        // those seams are counted apart.
        if (r.endedEarly) {
            ++endedEarly;
        } else {
            repeats.push_back(seam.repeats);
        }
        unknown += seam.unknown;
        leavingAfter += seam.leavingAfter;
        if (seam.firstNumber != 0) ++notFirstPicture;
        // A file that ended early is left out from its first picture on.
        seamStarts.push_back(r.endedEarly && !seamEnds.empty() ? seamEnds.back() : r.callTime);
        seamEnds.push_back(seam.firstCued);
    }

    const double repeatsP99 = Quantile(repeats, 0.99);
    const double longestP99 = Quantile(longest, 0.99);
    // The targets: the cued file's first picture in the first period after
    // the leaving file's last; the longest hold under half a period.
    constexpr double kSeamTargetPeriods = 1.0;
    constexpr double kLockTargetPeriods = 0.5;
    const double seamRatio = (repeatsP99 + 1.0) / kSeamTargetPeriods;
    const double lockRatio = longestP99 / kLockTargetPeriods;
    const bool seamMet = !repeats.empty() && seamRatio <= 1.0;
    const bool lockMet = !longest.empty() && lockRatio < 1.0;
    std::printf("\nswitches: %zu on air in real time (%s <-> %s, %d pictures each, switched at picture %d)\n",
                records.size(), "MPEG-2 PS", "MP4 MPEG-4", kFrames, kSwitchAt);
    std::printf("call to the cued file's first picture on air, periods: p50 %.2f  p99 %.2f  max %.2f\n",
                Quantile(latency, 0.5), Quantile(latency, 0.99), Max(latency));
    std::printf("lock held, longest single hold / period: p50 %.3f  p99 %.3f  max %.3f\n", Quantile(longest, 0.5),
                longestP99, Max(longest));
    std::printf("lock held, total per switch / period:    p50 %.3f  p99 %.3f  max %.3f\n", Quantile(total, 0.5),
                Quantile(total, 0.99), Max(total));
    const char* stepNames[] = {"prepare", "run", "swap", "stop and reset"};
    for (std::size_t k = 0; k < steps.size(); ++k) {
        std::printf("  %-15s / period: p50 %.3f  p99 %.3f\n", stepNames[k], Quantile(steps[k], 0.5),
                    Quantile(steps[k], 0.99));
    }
    std::printf("Quarnel_MediaSwitch call, ms: p50 %.1f  p99 %.1f\n", Quantile(callMs, 0.5), Quantile(callMs, 0.99));
    std::printf("seam repeats per switch (periods without a new picture): p50 %.0f  p99 %.0f  max %.0f\n",
                Quantile(repeats, 0.5), repeatsP99, Max(repeats));
    std::printf(
        "  files that ended early (end of file reported before the switch point): %d of "
        "%zu\n",
        endedEarly, records.size());
    std::printf(
        "  unknown frames at the seams %d, leaving pictures after the cued one %d, cued file not from picture 0 "
        "%d, calls that gave 0 %d, seams not found %d, repeats away from the seams %d\n",
        unknown, leavingAfter, notFirstPicture, failedCalls, missing, RepeatsElsewhere(history, seamStarts, seamEnds));
    std::printf(
        "target: the cued file's first picture in the period after the leaving file's last at p99: "
        "period %.0f after it, ratio %.2f against the target: %s\n",
        repeatsP99 + 1.0, seamRatio, seamMet ? "met" : "not met");
    std::printf("target: the lock's longest hold under half a period at p99: %.3f periods, ratio %.2f: %s\n",
                longestP99, lockRatio, lockMet ? "met" : "not met");

    state.counters["periods_p50"] = Quantile(latency, 0.5);
    state.counters["periods_p99"] = Quantile(latency, 0.99);
    state.counters["lock_longest_p99"] = longestP99;
    state.counters["lock_total_p99"] = Quantile(total, 0.99);
    state.counters["repeats_p99"] = repeatsP99;
    state.counters["seam_ratio"] = seamRatio;
    state.counters["lock_ratio"] = lockRatio;
}
BENCHMARK(BM_MediaSwitch)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
