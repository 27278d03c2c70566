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
// once every thread of the process is asleep, so a busy machine or a
// sanitizer makes a run slower, never a frame late.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/cardsim/InspectionFpga.h"
#include "platform/cardsim/SharedClock.h"
#include "platform/os/Os.h"
#include "sdk/api/Vq8800play.h"
#include "tests/filters/ManualClockCards.h"
#include "tests/support/FixtureMuxer.h"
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
// The card's audio clock: 16,875 pairs in eight periods.
constexpr double kCardPairsPerSecond = 16875.0 / 8 * 25;
// Real time one period waits for the process's threads at most (the engine's
// threads poll every millisecond: on a machine whose every core is busy they
// may take a while to show asleep three looks in a row). Well under the 2 s
// of real time after which the engine takes card time standing still for a
// card that has stopped (a switch then gives up).
constexpr uint32_t kPeriodBoundMs = 600;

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
    void Take(const PlayedAudioFrame& f) {
        const std::size_t n = f.pairs.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (std::abs(static_cast<int>(Left(f.pairs[i]))) < kLoudSample) continue;
            const int64_t at = static_cast<int64_t>(f.cardTime100ns) + static_cast<int64_t>(i) * kPeriod / int64_t(n);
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
    void Take(const PlayedAudioFrame& f) {
        double e = 0.0;
        const std::size_t n = f.pairs.size();
        for (std::size_t i = 0; i < n; ++i) {
            const int16_t v = Left(f.pairs[i]);
            e += std::pow(v / 32768.0, 2);
            if (std::abs(static_cast<int>(v)) < kLoudSample) continue;
            lastLoud = static_cast<int64_t>(f.cardTime100ns) + static_cast<int64_t>(i) * kPeriod / int64_t(n);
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

class SoundOnAir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SharedClockOn());
        ASSERT_EQ(Quarnel_OpenCard(QN_OPEN_OWNER, 0), 1u);
        opened_ = true;
    }
    void TearDown() override {
        pacing_.Stop();
        if (opened_) Quarnel_CloseCard(0);
    }

    // Plays `path` on air to its end and 25 periods beyond, showing each
    // played-out audio frame to `sound`.
    void PlayToTheEnd(const std::string& path, std::function<void(const PlayedAudioFrame&)> sound) {
        sound_ = std::move(sound);
        QnHandle event = 0;
        ASSERT_EQ(Quarnel_InitialEndOfFilePlaybackEvent(L"soundonair-eof", &event, 0), 1u);
        ASSERT_EQ(Quarnel_EnableMediaFilePlayback(0), 1u);
        ASSERT_EQ(Quarnel_DisableCapturedStreamPlayback(0), 1u);
        pacing_.Start();
        ASSERT_EQ(Quarnel_MediaNextOpen(Wide(path).c_str(), 0), 1u);
        ASSERT_EQ(Quarnel_MediaSwitch(0), 1u);
        // The end of file comes as card time passes the file's length: wait
        // for it as long as card time moves on.
        for (uint64_t seen = pacing_.periods();;) {
            if (qn::os::WaitForSingleObject(event, 10000u * qn::test::kSlowdown) == qn::os::WaitResult::Signaled) break;
            ASSERT_GT(pacing_.periods(), seen) << "card time stands still";
            seen = pacing_.periods();
        }
        const uint64_t end = pacing_.periods() + 25;
        while (pacing_.periods() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pacing_.Stop();
        TakeSound();
        Quarnel_CloseEndOfFilePlaybackEvent(event, 0);
    }

    // The played-out sound since the last look (the card keeps 256 frames: a
    // look every 64 periods loses none).
    void TakeSound() {
        for (const PlayedAudioFrame& f : GetPlayedOutAudio(0, 0)) {
            if (f.cardTime100ns < soundFrom_) continue;
            if (sound_) sound_(f);
            soundFrom_ = f.cardTime100ns + 1;
        }
    }

    // A step the pacing made on its bound of real time counts once the next
    // one comes: the period then on air is noted.
    void NoteStall() {
        if (pacing_.stalls() == stalls_) return;
        stalls_ = pacing_.stalls();
        const auto entries = onAir_.Entries();
        stalledAt_.push_back(entries.empty() ? 0 : static_cast<int64_t>(entries.back().cardTime100ns));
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
    std::function<void(const PlayedAudioFrame&)> sound_;
    uint64_t soundFrom_ = 0;
    uint64_t steps_ = 0;
    // What went on air: each frame is read while it waits in the ring, just
    // before card time moves on.
    qn::test::OnAirRecord<bool> onAir_{&White};
    // The periods on air when card time moved on without the process settled.
    std::vector<int64_t> stalledAt_;
    uint64_t stalls_ = 0;
    qn::test::PacedCardClock pacing_{qn::test::PacedCardClock::Settings{0,
                                                                        [this](uint64_t delta) {
                                                                            onAir_.Sample();
                                                                            if (++steps_ % 64 == 0) TakeSound();
                                                                            NoteStall();
                                                                            AdvanceSharedClock(delta);
                                                                        },
                                                                        [] { return qn::test::OtherThreadsSettled(); },
                                                                        qn::test::PacedManualClock::kAnyCaptureBacklog,
                                                                        kPeriodBoundMs}};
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
    ASSERT_TRUE(qn::test::WriteMuxRecipe(FlashAndBeep(seconds, file.drift), path, &error)) << error;
    BeepsOnAir beeps;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(path, [&](const PlayedAudioFrame& f) { beeps.Take(f); }));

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
    // Where card time moved on before the process had settled (a machine too
    // slow for the output) a frame that was late may be missing from what the
    // engine wrote then, stamped eight periods ahead: a second whose flash is
    // missing, or whose beep is not whole, is left out there.
    const auto nearStall = [&](int64_t t) {
        return std::any_of(stalledAt_.begin(), stalledAt_.end(),
                           [&](int64_t s) { return t > s - 2 * kPeriod && t < s + 12 * kPeriod; });
    };
    double low = 1e9, high = -1e9, first = NAN, last = NAN;
    int64_t measured = 0, leftOut = 0;
    std::string outside;
    for (int64_t k = 0; k < total; ++k) {
        const Beep& b = beepAt[k];
        const bool whole = flashAt[k] >= 0 && b.Whole();
        if (!stalledAt_.empty() && (!whole || nearStall(flashAt[k]) || nearStall(b.first))) {
            ++leftOut;
            continue;
        }
        if (!whole) {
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
    char figures[200];
    std::snprintf(figures, sizeof figures,
                  "beep against flash over %lld s: first %.1f ms, last %.1f ms, from %.1f to %.1f ms "
                  "(%lld s left out by %zu stalled periods)",
                  static_cast<long long>(measured), first, last, low, high, static_cast<long long>(leftOut),
                  stalledAt_.size());
    RecordProperty("offsets", figures);
    std::printf("%s\n", figures);
    EXPECT_TRUE(outside.empty()) << figures << "; " << outside;
    EXPECT_GE(measured, total / 2) << figures;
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

    PlayedEnergy played;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(path, [&](const PlayedAudioFrame& f) { played.Take(f); }));
    const double db = 10.0 * std::log10(played.energy / kCardPairsPerSecond / reference);
    RecordProperty("level", std::to_string(db));
    EXPECT_GE(played.loudPeriods, 1) << "no sound at all";
    // Where card time moved on before the process had settled (a machine too
    // slow for the output) a period may go out without its sound.
    if (stalledAt_.empty()) {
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
