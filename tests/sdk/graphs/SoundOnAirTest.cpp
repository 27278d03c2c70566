// The sound of files on air, end to end: files made here play through the
// library's exports on the simulated card, with the kit's renderers and the
// system filters registered in a registry of the test's own, and what the
// card played out is read back through its inspection interface.
//
// Sound with its picture: a program stream flashes its picture white and
// beeps once a second, each beep stamped at its flash's time; in step, and
// with its sound data 0.1 % ahead of its stamps or behind them. Each flash's
// period on air is held against its beep's first loud sample on air.
//
// Short clips: DVD-menu shapes, NTSC (29.97 frames a second on the 25 frames
// a second card) and PAL, whose short sound starts a while in: the card plays
// all of it, at the level FFmpeg decodes it at.
//
// Card time runs on the shared manual clock and moves one period at a time
// once the output has taken the period's frames and every other thread of the
// process is asleep (PacedCardClock.h): a busy machine or a sanitizer makes a
// run slower, never a frame late.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "platform/os/Os.h"
#include "sdk/api/ExportFrame.h"
#include "sdk/api/SdkApi.h"
#include "sdk/api/Vq8800play.h"
#include "tests/filters/ManualClockCards.h"
#include "tests/support/FixtureMuxer.h"
#include "tests/support/LogFolder.h"
#include "tests/support/MediaInspector.h"
#include "tests/support/OnAirRecord.h"
#include "tests/support/PacedCardClock.h"
#include "tests/support/RegisteredModules.h"
#include "tests/support/Slowdown.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThreadsAsleep.h"

namespace {

using namespace qn::cardsim;

[[maybe_unused]] ::testing::Environment* const kCards =
    ::testing::AddGlobalTestEnvironment(new qn::filters::test::ManualClockCards("soundonair", 1));
[[maybe_unused]] ::testing::Environment* const kModules =
    ::testing::AddGlobalTestEnvironment(new qn::com::test::RegisteredModules(
        QN_REGSVR, {QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE, QN_AVFILTERS_MODULE}));

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int64_t kPeriod = 400000;  // 100 ns
constexpr int64_t kMs = 10000;       // 100 ns
constexpr int64_t kSecond = 10000000;
constexpr int kBeepMs = 100;
// Periods each output thread puts on air before a file goes on air.
constexpr uint64_t kWarmUpPeriods = 25;
// The card's audio clock: 16,875 pairs in eight periods.
constexpr double kCardPairsPerSecond = 16875.0 / 8 * 25;

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

int16_t Left(uint32_t pair) { return static_cast<int16_t>(pair & 0xFFFF); }

// A small picture (the engine scales it to the output) that flashes white once
// a second, and a beep stamped at each flash: MPEG-2 and MP2 in a program
// stream, as FFmpeg writes it (the sound starts 481 samples before the
// picture, the encoder's delay).
qn::test::MuxRecipe FlashAndBeep(double seconds, double drift) {
    qn::test::MuxRecipe m;
    m.muxer = "vob";
    m.seconds = seconds;
    m.hasVideo = true;
    m.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    m.video.width = 176;
    m.video.height = 144;
    m.video.gop = 25;
    m.video.flashEvery = 25;
    qn::test::AudioRecipe a;
    a.codec = AV_CODEC_ID_MP2;
    a.bitRate = 64000;
    a.beepMs = kBeepMs;
    a.drift = drift;
    m.audio.push_back(a);
    return m;
}

// Whether a played frame is a flash: the middle of the picture white.
bool White(const uint8_t* frame) { return frame[(kHeight / 2 * kWidth + kWidth / 2) * 2] > 128; }

// A sample of the tone well above the silence (its peaks are near 8,200).
constexpr int kLoudSample = 2000;

// Each beep on air (card time, 100 ns): its first and its last loud sample
// (of the left channel, well above the silence), after at least 300 ms of
// silence, and the longest stretch between two of its loud samples.
struct Beep {
    int64_t first = 0;
    int64_t last = 0;
    int64_t gap = 0;
    // The whole beep went on air: as long as it is, without a hole.
    bool Whole() const { return first >= 0 && last - first > (kBeepMs - 5) * kMs && gap < 5 * kMs; }
};
class BeepsOnAir {
public:
    // One period's played-out pairs, from card time `time`.
    void Take(uint64_t time, const std::vector<uint32_t>& pairs) {
        const std::size_t n = pairs.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (std::abs(static_cast<int>(Left(pairs[i]))) < kLoudSample) continue;
            const int64_t at = static_cast<int64_t>(time) + static_cast<int64_t>(i) * kPeriod / int64_t(n);
            if (beeps_.empty() || at >= beeps_.back().last + 300 * kMs) beeps_.push_back(Beep{at, at, 0});
            Beep& b = beeps_.back();
            b.gap = std::max(b.gap, at - b.last);
            b.last = at;
        }
    }
    const std::vector<Beep>& beeps() const { return beeps_; }

private:
    std::vector<Beep> beeps_;
};

// The energy of the left channel played out (sum of squares of full scale),
// the periods that held sound, and the card times of the first and the last
// loud pair.
struct PlayedEnergy {
    double energy = 0.0;
    int loudPeriods = 0;
    int64_t firstLoud = -1;
    int64_t lastLoud = -1;
    void Take(uint64_t time, const std::vector<uint32_t>& pairs) {
        double e = 0.0;
        const std::size_t n = pairs.size();
        for (std::size_t i = 0; i < n; ++i) {
            const int16_t v = Left(pairs[i]);
            e += std::pow(v / 32768.0, 2);
            if (std::abs(static_cast<int>(v)) < kLoudSample) continue;
            lastLoud = static_cast<int64_t>(time) + static_cast<int64_t>(i) * kPeriod / int64_t(n);
            if (firstLoud < 0) firstLoud = lastLoud;
        }
        energy += e;
        if (e / static_cast<double>(n) > 1e-4) ++loudPeriods;  // above -40 dBFS
    }
};

// The stretch from the first loud sample of FFmpeg's decode to its last, 100 ns.
int64_t LoudStretch(const qn::test::InspectedStream& decoded) {
    const auto loud = [](int16_t v) { return std::abs(static_cast<int>(v)) >= kLoudSample; };
    const auto first = std::find_if(decoded.pcm.begin(), decoded.pcm.end(), loud);
    const auto last = std::find_if(decoded.pcm.rbegin(), decoded.pcm.rend(), loud);
    if (first == decoded.pcm.end()) return 0;
    const auto samples = static_cast<int64_t>(std::distance(first, last.base()) - 1);
    return samples * kSecond / decoded.sampleRate;
}

// Real time one period waits for the process's threads to fall asleep at
// most, so that a thread that never sleeps cannot hold card time for ever.
// Card time moved on before then may find a picture or a sound frame due that
// a starved decoder has not yet handed in, which the measures below would
// take for the kit's fault: long enough for a machine several times busier
// than its cores under a sanitizer, and short of the test's time-out.
constexpr uint32_t kPeriodBoundMs = 2000 * qn::test::kSlowdown;
// The output threads are waited for until they have taken their period's
// frames, however long a busy machine keeps them from running. Only a hang
// takes this long.
constexpr uint32_t kOutputBoundMs = 20000 * qn::test::kSlowdown;
// Card time stands still between the pacing's steps for up to the bounds
// above: the engine's waits for the card's periods must not take the card
// for one that no longer runs, as they would after a second.
constexpr uint32_t kClockStillWaitMs = 60000 * qn::test::kSlowdown;

class SoundOnAir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SharedClockOn());
        ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_OWNER, 0), 1u);
        opened_ = true;
        CVq8800playSdkApi* const api = qn::api::FindOpenedApi(0);
        ASSERT_NE(api, nullptr);
        api->GetEngine()->SetClockStillWait(kClockStillWaitMs);
    }
    void TearDown() override {
        pacing_.Stop();
        if (opened_) Quarnel_CloseCard(0);
    }

    // Plays `path` (`seconds` long) on air to its end and a second beyond.
    void PlayToTheEnd(const std::string& path, double seconds) {
        QnHandle event = 0;
        ASSERT_EQ(Quarnel_InitialEndOfFilePlaybackEvent(L"soundonair-eof", &event, 0), 1u);
        ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
        ASSERT_EQ(Quarnel_DisableCapturedStreamPlayback(0), 1u);
        pacing_.Start();
        // The card runs a while before a file goes on air, as it does once a
        // program has opened it: both output threads have their clocks going.
        const auto taken = [](FpgaRing ring) { return GetRingCounters(0, ring, 0).frames; };
        const uint64_t from = std::min(taken(FpgaRing::VideoPlayback), taken(FpgaRing::AudioPlayback));
        ASSERT_TRUE(WaitFor([&] {
            return taken(FpgaRing::VideoPlayback) >= from + kWarmUpPeriods &&
                   taken(FpgaRing::AudioPlayback) >= from + kWarmUpPeriods;
        })) << Pacing();
        ASSERT_EQ(Quarnel_MediaNextOpen(Wide(path).c_str(), 0), 1u);
        // The switch ends once both output threads have taken it, a period or
        // two on; the file's first frame is due nine periods after it.
        ASSERT_EQ(Quarnel_MediaSwitch(0), 1u) << Pacing();
        const uint64_t switched = pacing_.periods();
        // The end of file comes once the renderers have handed over the last
        // frames, which go on air the engine's lead and its queues later:
        // card time goes on until the file's length and a second beyond have
        // passed.
        ASSERT_EQ(qn::os::WaitForSingleObject(event, 60000 * qn::test::kSlowdown), qn::os::WaitResult::Signaled)
            << Pacing();
        const uint64_t end = std::max(pacing_.periods() + 25, switched + static_cast<uint64_t>(seconds * 25) + 25);
        ASSERT_TRUE(WaitFor([&] { return pacing_.periods() >= end; })) << Pacing();
        pacing_.Stop();
        onAir_.SampleSound();
        Quarnel_CloseEndOfFilePlaybackEvent(event, 0);
        RecordProperty("periods_moved_on_the_bound", std::to_string(pacing_.stalls()));
    }

    // Waits (bounded: a hang) until `done` holds.
    static bool WaitFor(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(600 * qn::test::kSlowdown);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // How card time moved (a period moved on the bound may find a frame due
    // that had not reached the engine) and what the output counted.
    std::string Pacing() const {
        std::string text = "periods " + std::to_string(pacing_.periods()) + ", " + std::to_string(pacing_.stalls()) +
                           " of them moved on the bound";
        CVq8800playSdkApi* const api = qn::api::FindOpenedApi(0);
        if (api == nullptr || api->GetEngine() == nullptr) return text;
        const CPlayCardMainFunc::VideoOutputCounters c = api->GetEngine()->GetVideoOutputCounters();
        return text + "; output: media frames dropped " + std::to_string(c.mediaDropped) + ", writes given up " +
               std::to_string(c.writesAbandoned) + ", clock restarts " + std::to_string(c.resyncs);
    }

    // The periods in which a flash went on air.
    std::vector<int64_t> Flashes() const {
        std::vector<int64_t> flashes;
        bool white = false;
        for (const auto& e : onAir_.Entries()) {
            const bool now = e.label.value_or(false);
            if (now && !white) flashes.push_back(static_cast<int64_t>(e.cardTime100ns));
            white = now;
        }
        return flashes;
    }

    bool opened_ = false;
    // What went on air: each frame is read while it waits in the ring, just
    // before card time moves on, and the sound played out.
    qn::test::OnAirRecord<bool> onAir_{&White, true};
    // Card time: a period once the output has taken a frame of each kind and
    // every other thread is asleep.
    qn::test::PacedCardClock pacing_{qn::test::PacedCardClock::Settings{0,
                                                                        [this](uint64_t delta) {
                                                                            onAir_.Sample();
                                                                            AdvanceSharedClock(delta);
                                                                        },
                                                                        [] { return qn::test::OtherThreadsSettled(); },
                                                                        qn::test::PacedManualClock::kAnyCaptureBacklog,
                                                                        kPeriodBoundMs, kOutputBoundMs}};
};

// ------------------------------------------------------------------ sound with its picture

struct FlashFile {
    const char* name;
    double drift;    // the sound data ahead of its stamps
    double minutes;  // of card time
};

void PrintTo(const FlashFile& f, std::ostream* out) { *out << f.name; }

class SoundWithPicture : public SoundOnAir, public ::testing::WithParamInterface<FlashFile> {};

// The span of card time a file plays. A period costs some 15 to 25 ms of real
// time on a busy machine (the engine composes and moves, and the simulated
// card captures and hashes, a 720x576 frame each period, its threads polling
// every millisecond), so a run plays 12 s of each file: 0.1 % of drift left
// alone would move the sound 11 ms off its picture between the first flash and
// the last, and the data's drift is brought back within a few milliseconds
// every few seconds. QN_SOUND_ON_AIR_FULL=1 plays each file's
// whole span (two minutes, an hour and ten minutes of card time: some half an hour of real time), a run by hand.
double SpanSeconds(double minutes) {
    if (const char* full = std::getenv("QN_SOUND_ON_AIR_FULL"); full != nullptr && std::atoi(full) != 0) {
        return minutes * 60.0;
    }
    return 12.0;
}

// Each second's flash and its beep on air: the beep's first loud sample lies
// within 20 ms of the start of the period its flash is on air in, from the
// first second to the last. (The flash is stamped 10 ms after a period of the
// file's 40 ms grid, as FFmpeg writes the file: it goes in the period nearest
// its time, 10 ms early, so that in step the beep comes 10 ms after the period
// starts.)
TEST_P(SoundWithPicture, EachBeepGoesOnAirWithItsFlash) {
    const FlashFile& file = GetParam();
    const double seconds = SpanSeconds(file.minutes);
    qn::test::TempDir folder("soundonair");
    const std::string path = folder.path() + "/flash.mpg";
    std::string error;
    // The file runs two seconds past the span measured: how its end goes on
    // air is not what is measured here.
    ASSERT_TRUE(qn::test::WriteMuxRecipe(FlashAndBeep(seconds + 2.0, file.drift), path, &error)) << error;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(path, seconds + 2.0));
    BeepsOnAir beeps;
    for (const auto& [time, pairs] : onAir_.Sound()) beeps.Take(time, pairs);

    // Each second's flash and beep, by the second they belong to (from the first flash).
    const std::vector<int64_t> flashes = Flashes();
    ASSERT_FALSE(flashes.empty());
    const auto total = static_cast<int64_t>(std::lround(seconds));
    std::vector<int64_t> flashAt(total, -1);
    std::vector<Beep> beepAt(total, Beep{-1, -1, 0});
    const auto second = [&](int64_t t) { return (t - flashes.front() + kSecond / 2) / kSecond; };
    for (const int64_t t : flashes) {
        if (second(t) >= 0 && second(t) < total) flashAt[second(t)] = t;
    }
    for (const Beep& b : beeps.beeps()) {
        if (second(b.first) >= 0 && second(b.first) < total) beepAt[second(b.first)] = b;
    }
    double low = 1e9, high = -1e9, first = NAN, last = NAN;
    int64_t measured = 0;
    std::string outside;
    for (int64_t k = 0; k < total; ++k) {
        const Beep& b = beepAt[k];
        if (flashAt[k] < 0 || !b.Whole()) {
            outside +=
                "second " + std::to_string(k) + (flashAt[k] < 0 ? " without its flash " : " without its whole beep ");
            continue;
        }
        const double ms = static_cast<double>(b.first - flashAt[k]) / kMs;
        if (measured++ == 0) first = ms;
        last = ms;
        low = std::min(low, ms);
        high = std::max(high, ms);
        if (std::abs(ms) > 20.0 && outside.size() < 400) {
            outside += "second " + std::to_string(k) + ": " + std::to_string(ms) + " ms ";
        }
    }
    char figures[512];
    std::snprintf(figures, sizeof figures,
                  "beep against flash over %lld s: first %.1f ms, last %.1f ms, from %.1f to %.1f ms "
                  "(%s)",
                  static_cast<long long>(measured), first, last, low, high, Pacing().c_str());
    RecordProperty("offsets", figures);
    std::printf("%s\n", figures);
    // QN_SOUND_ON_AIR_TRACE=1: a second measured wrongly shows what went on air
    // period by period (W a flash, . black, h a period with nothing due, ? unread).
    if (!outside.empty() && std::getenv("QN_SOUND_ON_AIR_TRACE") != nullptr) {
        const auto entries = onAir_.Entries();
        std::string trace;
        for (const auto& e : entries) {
            trace += e.held ? 'h' : !e.label ? '?' : *e.label ? 'W' : '.';
        }
        std::printf("on air: %s\nflashes:", trace.c_str());
        for (const int64_t t : flashes) std::printf(" %lld", static_cast<long long>((t - flashes.front()) / kPeriod));
        std::printf("\nbeeps:");
        for (const Beep& b : beeps.beeps()) {
            std::printf(" %lld", static_cast<long long>((b.first - flashes.front()) / kPeriod));
        }
        std::printf("\n");
    }
    EXPECT_TRUE(outside.empty()) << figures << "; " << outside << "(" << flashes.size() << " flashes, "
                                 << beeps.beeps().size() << " beeps in " << onAir_.size() << " periods on air, "
                                 << qn::test::CountInFiles(qn::test::SimulatedCardEnvironment::Folder(),
                                                           "VideoMedia frame Dropped!", ".log")
                                 << " pictures dropped as late)";
    EXPECT_EQ(measured, total) << figures;
    EXPECT_GE(low, -20.0) << figures;
    EXPECT_LE(high, 20.0) << figures;
    // Steady: in step to a pair of the card's; drifting, brought back within
    // a few milliseconds all the way (0.1 % left alone moves 1 ms a second).
    EXPECT_LE(high - low, file.drift == 0.0 ? 0.1 : 8.0) << figures;
}

INSTANTIATE_TEST_SUITE_P(Files, SoundWithPicture,
                         ::testing::Values(FlashFile{"InStep", 0.0, 2.0}, FlashFile{"DataAhead", 0.001, 60.0},
                                           FlashFile{"DataBehind", -0.001, 10.0}),
                         [](const ::testing::TestParamInfo<FlashFile>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ short clips

struct ShortClip {
    const char* name;
    int width;
    int height;
    int frameRate;
    int frameRateBase;
    int frames;
    double soundStart;
    double soundSeconds;
};

void PrintTo(const ShortClip& c, std::ostream* out) { *out << c.name; }

class ShortClipSound : public SoundOnAir, public ::testing::WithParamInterface<ShortClip> {};

// The whole of the clip's sound is played, at the level FFmpeg decodes it at
// (the energy of all of it, within 1 dB), from its first loud sample to its
// last (the last frame, part-filled, too).
TEST_P(ShortClipSound, TheCardPlaysTheClipsSoundAtItsLevel) {
    const ShortClip& c = GetParam();
    qn::test::MuxRecipe m;
    m.muxer = "vob";
    m.frameRate = c.frameRate;
    m.frameRateBase = c.frameRateBase;
    m.seconds = static_cast<double>(c.frames) * c.frameRateBase / c.frameRate;
    m.hasVideo = true;
    m.video.codec = AV_CODEC_ID_MPEG2VIDEO;
    m.video.width = c.width;
    m.video.height = c.height;
    m.video.gop = 15;
    qn::test::AudioRecipe a;
    a.codec = AV_CODEC_ID_MP2;
    a.bitRate = 224000;
    a.startSeconds = c.soundStart;
    a.seconds = c.soundSeconds;
    m.audio.push_back(a);
    qn::test::TempDir folder("soundonair");
    const std::string path = folder.path() + "/menu.vob";
    std::string error;
    ASSERT_TRUE(qn::test::WriteMuxRecipe(m, path, &error)) << error;

    const qn::test::MediaInspection inspection = qn::test::InspectMedia(path);
    const qn::test::InspectedStream* decoded = inspection.First("audio");
    ASSERT_NE(decoded, nullptr);
    double reference = 0.0;
    for (const int16_t v : decoded->pcm) reference += std::pow(v / 32768.0, 2);
    reference /= decoded->sampleRate;
    ASSERT_GT(reference, 0.0);

    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(path, m.seconds));
    PlayedEnergy played;
    for (const auto& [time, pairs] : onAir_.Sound()) played.Take(time, pairs);
    const double db = 10.0 * std::log10(played.energy / kCardPairsPerSecond / reference);
    RecordProperty("level", std::to_string(db));
    EXPECT_GE(played.loudPeriods, 1) << "no sound at all";
    {
        EXPECT_NEAR(db, 0.0, 1.0) << "the sound on air against FFmpeg's decode, dB";
        EXPECT_GE(played.loudPeriods, static_cast<int>(c.soundSeconds * 25)) << "periods with sound";
        EXPECT_NEAR(static_cast<double>(played.lastLoud - played.firstLoud) / kMs,
                    static_cast<double>(LoudStretch(*decoded)) / kMs, 5.0)
            << "the sound on air from its first loud sample to its last against FFmpeg's decode, ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Menus, ShortClipSound,
                         ::testing::Values(ShortClip{"Ntsc", 720, 480, 30000, 1001, 26, 0.233, 0.34},
                                           ShortClip{"Pal", 720, 576, 25, 1, 20, 0.233, 0.12}),
                         [](const ::testing::TestParamInfo<ShortClip>& info) { return std::string(info.param.name); });

}  // namespace
