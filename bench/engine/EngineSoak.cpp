/*
 * Runs the engine under load for a span of card time and gathers the outcome in one SoakReport.
 * RunSoak opens card 0, sets up media, previews and the overlay client, then steps card time while
 * two PlayoutFollowers read the play-out logs of the playback rings. The order at the end matters:
 * the output threads' counters are read before the client and producer are stopped, the client
 * closes before the owner, and the allocations and named objects are then compared with those
 * noted before the card was opened.
 */
#include "bench/engine/EngineSoak.h"

#include "bench/engine/EngineDriver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "platform/os/Os.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/engine/Vq8800playMainFunc.h"
#include "tests/support/Subprocess.h"

namespace qn::soak {
namespace {

using namespace qn::cardsim;
using Clock = std::chrono::steady_clock;
constexpr uint64_t kPeriod = kPeriod100ns;
// One period in the 10 microsecond units of a presentation stamp: 4,000 of them are 40 ms, as are
// 400,000 units of 100 ns.
constexpr uint64_t kPeriod10us = 4000;
constexpr uint64_t kSettleFrames = 16;  // on air before the order is followed

// A directory that cannot be opened gives an empty list, since the iterator reports that through
// the error code.
std::vector<std::string> NamedObjects() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(qn::os::ObjectDirectory(), ec)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

// Follows one playback ring's play-out log: frames on air, late ones, and
// stamps that are not one period after the last.
class PlayoutFollower {
public:
    explicit PlayoutFollower(FpgaRing ring) : ring_(ring) {}
    // Reads the log from the ring afresh and skips what an earlier call took, so overlapping reads
    // count an entry once. The last entry's time and stamp carry over between calls, which lets
    // the order be checked across them.
    void Take() {
        for (const PlayoutEntry& e : GetPlayoutLog(0, ring_, 0)) {
            // Card time identifies an entry. The seen_ test lets a first entry at card time 0
            // through, which the initial 0 in lastCardTime_ would otherwise hide.
            if (seen_ && e.cardTime100ns <= lastCardTime_) continue;
            // The first frames are left out of the order: the two output
            // threads start their clocks apart and the video thread takes
            // the audio thread's start at its next tick.
            if (seen_ && onAir >= kSettleFrames) {
                // After stamp 100,000 the next in order is 104,000; a repeat or a jump to 108,000
                // counts once.
                if (e.presentationTime != lastStamp_ + kPeriod10us) ++outOfOrder;
                // A gap in card time counts once however long it is: 4,000,000 followed by
                // 4,800,000 is one, and so is a gap of ten periods.
                if (e.cardTime100ns != lastCardTime_ + kPeriod) ++missed;
            }
            // The stamp is brought to 100 ns units first. Stamp 100,000 stands for card time
            // 10,000,000, so the frame is late from 10,400,000 on and still in time at 10,399,999.
            if (e.cardTime100ns >= e.presentationTime * 100 + kPeriod) ++late;
            // Raised after the checks, so the first 16 frames count as on air but are not
            // compared; the 17th is the first held against its predecessor.
            ++onAir;
            seen_ = true;
            lastCardTime_ = e.cardTime100ns;
            lastStamp_ = e.presentationTime;
        }
    }
    bool started() const { return seen_; }
    uint64_t onAir = 0, late = 0, outOfOrder = 0, missed = 0;

private:
    FpgaRing ring_;
    bool seen_ = false;
    uint64_t lastCardTime_ = 0;
    // In 10 microsecond units, unlike lastCardTime_, which is in units of 100 ns.
    uint64_t lastStamp_ = 0;
};

// The overlay client process.
class OverlayClient {
public:
    // Waits up to 20 seconds for the helper's greeting. Without it ready_ stays false and Ask()
    // returns at once, so a helper that did not start does not cost a time-out per command.
    explicit OverlayClient(const std::string& path) : process_(path, {}) {
        std::string line;
        ready_ = process_.ReadLine(&line, 20000) && line == "ready";
    }
    // The exit command goes out whether or not the greeting came, and the wait for the process is
    // bounded.
    ~OverlayClient() {
        process_.WriteLine("exit");
        process_.Wait(20000);
    }
    // An empty string stands for failure of any kind: helper not ready, command not written, or no
    // answer in time. Callers compare with the exact answer they expect and so need no separate
    // error path.
    std::string Ask(const std::string& command, int timeoutMs = 20000) {
        std::string line;
        return ready_ && process_.WriteLine(command) && process_.ReadLine(&line, timeoutMs) ? line : "";
    }
    bool ready() const { return ready_; }

private:
    qn::test::Subprocess process_;
    bool ready_ = false;
};

void TakeCounters(SoakReport& r, CVq8800playMainFunc* engine) {
    const auto c = engine->GetVideoOutputCounters();
    r.ticks = c.ticks;
    r.framesWritten = c.framesWritten;
    r.mediaDropped = c.mediaDropped;
    r.capturedDropped = c.capturedDropped;
    r.capturedNotDue = c.capturedNotDue;
    r.writesFailed = c.writesFailed;
    r.writesAbandoned = c.writesAbandoned;
    r.resyncs = c.resyncs;
    r.resyncsAdopted = c.resyncsAdopted;
    // Both quantiles and the maximum of a thread are worked out from a single Take(), so they
    // describe the same set of ticks.
    const auto v = engine->VideoTickWork().Take();
    const auto a = engine->AudioTickWork().Take();
    r.videoTickP50 = v.QuantileNs(0.5);
    r.videoTickP99 = v.QuantileNs(0.99);
    r.videoTickMax = v.maxNs;
    r.audioTickP50 = a.QuantileNs(0.5);
    r.audioTickP99 = a.QuantileNs(0.99);
    r.audioTickMax = a.maxNs;
}

}  // namespace

// A failure to open, or to find the engine, returns early with the remaining fields at their
// defaults. Refused previews, a failed client or driver stalls are only noted in the report, and
// the run goes on.
SoakReport RunSoak(const SoakOptions& options) {
    SoakReport r;
    // Noted before the card is opened, as the baseline for what is left after the close.
    const size_t pagesBefore = qn::os::PageAllocationCount();
    const size_t alignedBefore = qn::os::AlignedAllocationCount();
    qn::cardsim::CardCount();  // the registry lives as long as the process: it is there before
    const std::vector<std::string> objectsBefore = NamedObjects();
    const auto runStart = Clock::now();

    // A card that has been on for a second, as any card is by the time a
    // program opens it (the output clocks start one period past card time 0).
    if (SharedClockOn()) AdvanceSharedClock(25 * kPeriod);
    if (Quarnel_OpenCard(1, 0) != 1) return r;
    r.opened = true;
    r.manualClock = SharedClockOn();
    CVq8800playSdkApi* api = qn::api::FindOpenedApi(0);
    CVq8800playMainFunc* engine = api != nullptr ? api->GetEngine() : nullptr;
    if (engine == nullptr) {
        // opened stays true while closed stays false, so the report still tells this case from a
        // completed run.
        Quarnel_CloseCard(0);
        return r;
    }

    // Media in a DVE window over the live input, overlay graphics on.
    Quarnel_SetVideoOverlayMode(1, 0);
    Quarnel_EnableCapturedStreamPlayback(0);
    Quarnel_EnableMediaFilePlayback(0);
    Quarnel_MediaSetDveSourceWindow(0, 0, 720, 576, 0);
    // The 720 x 576 picture is shrunk into columns 360 to 711 and rows 0 to 287, which leaves the
    // rest of the live input in view.
    Quarnel_MediaSetDveDestWindow(360, 0, 352, 288, 0);
    Quarnel_MediaEnablePlaybackDve(0);
    Quarnel_EnableCgOverlay(0);

    // Three previews at 1:1 after their crop, safe margins, and the bars of
    // both streams in windows of their own.
    PreviewSet previews;
    // The set lives until RunSoak returns, after the card is closed, so the targets exist for as
    // long as the engine may present to them.
    previews.SwitchOn(0);
    r.previewsOn = previews.previewsOn;
    r.barsOn = previews.barsOn;

    OverlayClient client(options.overlayHelper);
    // "run" is sent only after "open" was answered as expected.
    r.clientRan = client.Ask("open") == "open 1" && client.Ask("run") == "running";

    int64_t t0 = 0;
    // The media stamps start from the card's present time, which is already past zero after the
    // advance above.
    engine->GetCardTime(0, &t0);
    MediaProducer producer(720, 576);
    producer.Start(t0);
    ClockDriver driver(producer);

    PlayoutFollower video(FpgaRing::VideoPlayback), audio(FpgaRing::AudioPlayback);
    RingCounters startV{}, startA{}, startVc{}, startAc{};
    bool started = false;
    // Without the manual clock the run takes real time: a shorter one.
    const uint64_t periods =
        r.manualClock || options.realPeriods > options.periods ? options.periods : options.realPeriods;
    const auto realStart = Clock::now();
    // On the real clock `periods` is the smaller of the two spans in the options, 22,500 with the
    // defaults.
    for (uint64_t i = 0; i < periods; ++i) {
        if (r.manualClock) {
            // A wait that runs out is counted and the loop goes on, so a stuck ring slows the run
            // and shows in the report instead of hanging it.
            if (!driver.Advance()) ++r.driverStalls;
        } else {
            // Sleeps to a time reckoned from the start, so delays do not add up. Dividing by 10
            // turns 100 ns units into microseconds: i = 24 wakes at 1,000,000, one second in.
            std::this_thread::sleep_until(realStart + std::chrono::microseconds((i + 1) * kPeriod / 10));
        }
        ++r.periods;
        // Sampled every 64 periods, 2.56 s of card time, and after the last one: a run of 100
        // periods samples at i = 63 and i = 99.
        if (i % 64 == 63 || i + 1 == periods) {
            video.Take();
            audio.Take();
            // Waits for both rings, so that underruns and drops from the time before either had a
            // frame are left out of the differences below.
            if (!started && video.started() && audio.started()) {
                // Counted from the first frames on air: the rings start empty.
                started = true;
                startV = GetRingCounters(0, FpgaRing::VideoPlayback, 0);
                startA = GetRingCounters(0, FpgaRing::AudioPlayback, 0);
                startVc = GetRingCounters(0, FpgaRing::VideoCapture, 0);
                startAc = GetRingCounters(0, FpgaRing::AudioCapture, 0);
                r.rssStartKiB = ResidentKiB();
            }
            // The peak is the highest of these samples; a rise and fall between two of them goes
            // unseen.
            const uint64_t rss = ResidentKiB();
            if (rss > r.rssPeakKiB) r.rssPeakKiB = rss;
        }
        if (options.progress && i % 1500 == 1499) {
            std::fprintf(stderr, "soak: %llu of %llu periods, %.0f s real\n", static_cast<unsigned long long>(i + 1),
                         static_cast<unsigned long long>(periods),
                         std::chrono::duration<double>(Clock::now() - runStart).count());
        }
    }
    // The output threads' counters of the periods run come first: card time
    // stands still from here on, so the video thread's wait for room for the
    // frame of the period after the last runs out within a second, which the
    // stops below (the media producer's last request for a buffer waits a
    // second too) would count as a frame given up.
    TakeCounters(r, engine);
    const std::string overlay = client.Ask("stop");
    unsigned long long updates = 0, failed = 0, slowest = 0;
    // An answer of "overlay 90000 0 12" means 90,000 updates, none failed, the slowest 12 ms. The
    // empty answer of a failed Ask() does not give three fields and marks the client as failed.
    if (std::sscanf(overlay.c_str(), "overlay %llu %llu %llu", &updates, &failed, &slowest) == 3) {
        r.overlayUpdates = updates;
        r.overlayTimeouts = failed;
        r.overlaySlowestMs = slowest;
    } else {
        r.clientRan = false;
    }
    // Stop() joins the thread, so the count read next is final.
    producer.Stop();
    r.mediaFramesHanded = producer.handed();

    // Picks up what went on air since the last sample in the loop.
    video.Take();
    audio.Take();
    r.videoOnAir = video.onAir;
    r.audioOnAir = audio.onAir;
    r.videoLate = video.late;
    r.audioLate = audio.late;
    // The sum counts breaks, not frames: one entry whose stamp and card time both jump adds two.
    r.videoOutOfOrder = video.outOfOrder + video.missed;
    r.audioOutOfOrder = audio.outOfOrder + audio.missed;
    const RingCounters v = GetRingCounters(0, FpgaRing::VideoPlayback, 0);
    const RingCounters a = GetRingCounters(0, FpgaRing::AudioPlayback, 0);
    const RingCounters vc = GetRingCounters(0, FpgaRing::VideoCapture, 0);
    const RingCounters ac = GetRingCounters(0, FpgaRing::AudioCapture, 0);
    r.videoUnderruns = v.underruns - startV.underruns;
    r.audioUnderruns = a.underruns - startA.underruns;
    r.videoCaptureDropped = vc.dropped - startVc.dropped;
    r.audioCaptureDropped = ac.dropped - startAc.dropped;
    for (int i = 0; i < 3; ++i) r.previewPresents[i] = previews.previews[i].presents();
    for (int i = 0; i < 2; ++i) r.barPresents[i] = previews.bars[i].presents();
    r.rssEndKiB = ResidentKiB();
    if (r.rssEndKiB > r.rssPeakKiB) r.rssPeakKiB = r.rssEndKiB;
    r.realSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();

    // The client goes first; then the owner's close, timed.
    if (client.Ask("close") != "close 1") r.clientRan = false;
    // Started once the client has answered, so closeMs covers the owner's close alone.
    const auto closeStart = Clock::now();
    r.closed = Quarnel_CloseCard(0) == 1;
    r.closeMs = std::chrono::duration<double, std::milli>(Clock::now() - closeStart).count();
    // Cast to signed before subtracting, so ending with fewer allocations than at the start gives
    // a small negative number, not a huge one.
    r.pagesLeft = static_cast<int64_t>(qn::os::PageAllocationCount()) - static_cast<int64_t>(pagesBefore);
    r.alignedLeft = static_cast<int64_t>(qn::os::AlignedAllocationCount()) - static_cast<int64_t>(alignedBefore);
    // Reports only names that were not there before; one that has disappeared since is not
    // mentioned. The names are joined by single spaces.
    for (const std::string& name : NamedObjects()) {
        bool before = false;
        for (const std::string& b : objectsBefore) before = before || b == name;
        if (!before) r.objectsLeft += (r.objectsLeft.empty() ? "" : " ") + name;
    }
    return r;
}

// The arguments follow the conversions of the format one for one, so a new field goes in at the
// same place in both. Should the list of names left over be very long, snprintf cuts the text to
// fit the buffer.
std::string SoakReport::Text() const {
    // Nanoseconds as a share of the 40 ms period: 2,000,000 ns gives 0.05.
    auto frac = [](uint64_t ns) { return static_cast<double>(ns) / 40e6; };
    char buf[4096];
    std::snprintf(
        buf, sizeof buf,
        "engine soak: %llu periods (%.1f min of card time) on the %s clock in %.1f s real\n"
        "  previews %s (presents %llu %llu %llu), bars %s (presents %llu %llu)\n"
        "  on air: video %llu, audio %llu; late video %llu, audio %llu; out of order video %llu, audio %llu\n"
        "  underruns video %llu, audio %llu; capture-ring drops video %llu, audio %llu; driver stalls %llu\n"
        "  video output: ticks %llu, written %llu, media dropped %llu, captured dropped %llu, captured head not due "
        "%llu,\n"
        "                writes failed %llu, abandoned %llu, resyncs %llu, audio resyncs adopted %llu; media handed "
        "%llu\n"
        "  tick work (of the 40 ms period): video p50 %.4f p99 %.4f max %.4f; audio p50 %.4f p99 %.4f max %.4f\n"
        "  overlay client: %s, updates %llu, time-outs %llu, slowest %llu ms\n"
        "  resident KiB: start %llu, peak %llu, end %llu\n"
        "  close: %s in %.1f ms; page allocations left %lld, aligned left %lld, named objects left: %s\n",
        static_cast<unsigned long long>(periods), static_cast<double>(periods) / 1500.0,
        manualClock ? "shared manual" : "real", realSeconds, previewsOn ? "on" : "off (operations refused)",
        static_cast<unsigned long long>(previewPresents[0]), static_cast<unsigned long long>(previewPresents[1]),
        static_cast<unsigned long long>(previewPresents[2]), barsOn ? "on" : "off (operations refused)",
        static_cast<unsigned long long>(barPresents[0]), static_cast<unsigned long long>(barPresents[1]),
        static_cast<unsigned long long>(videoOnAir), static_cast<unsigned long long>(audioOnAir),
        static_cast<unsigned long long>(videoLate), static_cast<unsigned long long>(audioLate),
        static_cast<unsigned long long>(videoOutOfOrder), static_cast<unsigned long long>(audioOutOfOrder),
        static_cast<unsigned long long>(videoUnderruns), static_cast<unsigned long long>(audioUnderruns),
        static_cast<unsigned long long>(videoCaptureDropped), static_cast<unsigned long long>(audioCaptureDropped),
        static_cast<unsigned long long>(driverStalls), static_cast<unsigned long long>(ticks),
        static_cast<unsigned long long>(framesWritten), static_cast<unsigned long long>(mediaDropped),
        static_cast<unsigned long long>(capturedDropped), static_cast<unsigned long long>(capturedNotDue),
        static_cast<unsigned long long>(writesFailed), static_cast<unsigned long long>(writesAbandoned),
        static_cast<unsigned long long>(resyncs), static_cast<unsigned long long>(resyncsAdopted),
        static_cast<unsigned long long>(mediaFramesHanded), frac(videoTickP50), frac(videoTickP99), frac(videoTickMax),
        frac(audioTickP50), frac(audioTickP99), frac(audioTickMax), clientRan ? "ran" : "FAILED",
        static_cast<unsigned long long>(overlayUpdates), static_cast<unsigned long long>(overlayTimeouts),
        static_cast<unsigned long long>(overlaySlowestMs), static_cast<unsigned long long>(rssStartKiB),
        static_cast<unsigned long long>(rssPeakKiB), static_cast<unsigned long long>(rssEndKiB),
        closed ? "clean" : "FAILED", closeMs, static_cast<long long>(pagesLeft), static_cast<long long>(alignedLeft),
        objectsLeft.empty() ? "none" : objectsLeft.c_str());
    return buf;
}

}  // namespace qn::soak
