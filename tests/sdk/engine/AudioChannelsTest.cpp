// The audio channel objects: the resampler between 48 kHz and the card's
// 52,734.375 Hz, and on the simulated card the playback writes (pairs per
// phase, the phase register, whole slots, the one-field advance of the stored
// time), the capture reads by phase, the wide layout and the raw-time variants.
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/engine/AudioChannels.h"
#include "tests/support/SimTestEnv.h"
#include "tests/sdk/engine/CardIoFixture.h"

QN_SIM_TEST_ENVIRONMENT("audiochannels", 1);

namespace {

using namespace qn::cardsim;
using qn::cardmap::Describe;
using qn::cardmap::Direction;
using qn::test::DmaTransfers;
using qn::test::kFramePeriod;

constexpr uint32_t kPairs = 1920;
constexpr double kPlaybackStep = 48000.0 / 52734.375;
constexpr double kCaptureStep = 52734.375 / 48000.0;
// The first frame of the card's eight-frame cycle: its time advanced by one field lies in frame 8.
constexpr int64_t kCycleStart = 8 * static_cast<int64_t>(kFramePeriod);

uint32_t Pair(int32_t left, int32_t right) {
    return (static_cast<uint32_t>(left) & 0xFFFFu) | (static_cast<uint32_t>(right) & 0xFFFFu) << 16;
}
int32_t Left(uint32_t pair) { return static_cast<int16_t>(pair & 0xFFFFu); }
int32_t Right(uint32_t pair) { return static_cast<int16_t>(pair >> 16); }

std::vector<uint32_t> Constant(int32_t left, int32_t right, uint32_t count = kPairs) {
    return std::vector<uint32_t>(count, Pair(left, right));
}

// The source linearly interpolated one pair behind `p`, the pair before the
// first being `last` (double precision, rounded as the card path stores it).
uint32_t Interpolate(const std::vector<uint32_t>& source, uint32_t last, double p) {
    const auto i = static_cast<int64_t>(p);
    const uint32_t a = i == 0 ? last : source[static_cast<size_t>(i - 1)];
    const uint32_t b = source[static_cast<size_t>(i)];
    const double w = static_cast<double>(i + 1) - p;
    const auto at = [&](int32_t x, int32_t y) { return static_cast<int32_t>(x * w + y * (1 - w) + 0.5); };
    return Pair(at(Left(a), Left(b)), at(Right(a), Right(b)));
}

void ExpectNear(uint32_t got, uint32_t want, const std::string& where) {
    EXPECT_LE(std::abs(Left(got) - Left(want)), 1) << where << " left " << Left(got) << " vs " << Left(want);
    EXPECT_LE(std::abs(Right(got) - Right(want)), 1) << where << " right " << Right(got) << " vs " << Right(want);
}

// ------------------------------------------------------------------ the resampler

struct ResampleCase {
    const char* name;
    std::vector<uint32_t> source;
    uint32_t last;
    float sourceRate;
    uint32_t result;
    uint32_t made;                                            // pairs made (ignored when the result is 0)
    std::function<std::optional<uint32_t>(uint32_t n)> want;  // the pair expected at output n, if one is
};

// A constant at 48 kHz to the card's clock: 2,110 pairs from position 0.
ResampleCase ConstantCase(const char* name, int32_t c, int32_t stored) {
    return {name,
            Constant(c, c),
            Pair(c, c),
            48000.0f,
            1,
            2110,
            [=](uint32_t) { return std::optional(Pair(stored, stored)); }};
}

const ResampleCase kResampleCases[] = {
    {"NoSourceChangesNothing", {}, Pair(5, 6), 48000.0f, 0, 0, nullptr},
    {"NoRateChangesNothing", Constant(1, 1), Pair(5, 6), 0.0f, 0, 0, nullptr},
    ConstantCase("ZeroStaysZero", 0, 0),
    ConstantCase("PositiveConstantStays", 1000, 1000),
    ConstantCase("FullScaleStays", 32767, 32767),
    // v + 0.5 truncated toward zero lifts a negative value by one.
    ConstantCase("MinusOneBecomesZero", -1, 0),
    ConstantCase("NegativeConstantRisesByOne", -1000, -999),
    ConstantCase("NegativeFullScaleRisesByOne", -32768, -32767),
    // At position 0 the first pair has weight 1 on the previous frame's last.
    {"FirstPairIsThePreviousLast", Constant(5000, -5000), Pair(1234, -4321), 48000.0f, 1, 2110,
     [](uint32_t n) -> std::optional<uint32_t> {
         if (n == 1) return std::nullopt;  // a blend of both
         return n == 0 ? Pair(1234, -4320) : Pair(5000, -4999);
     }},
};

class Resampler : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(Resampler, MakesWhatItShould) {
    const ResampleCase& c = GetParam();
    std::vector<uint32_t> out(4096, 0xDEADBEEFu);
    float position = 0.0f;
    int32_t lastLeft = Left(c.last), lastRight = Right(c.last);
    uint32_t made = 77;
    EXPECT_EQ(
        qn::channels::Resample(c.source.data(), c.sourceRate, static_cast<uint32_t>(c.source.size()), out.data(),
                               52734.375f, static_cast<uint32_t>(out.size()), &made, &position, &lastLeft, &lastRight),
        c.result);
    if (c.result == 0) {
        EXPECT_EQ(made, 77u);
        EXPECT_EQ(position, 0.0f);
        EXPECT_EQ(Pair(lastLeft, lastRight), c.last);
        EXPECT_EQ(out[0], 0xDEADBEEFu);
        return;
    }
    EXPECT_EQ(made, c.made);
    for (uint32_t n = 0; n < made; ++n) {
        if (const auto want = c.want(n)) {
            ASSERT_EQ(out[n], *want) << n;
        }
    }
    EXPECT_EQ(out[made], 0xDEADBEEFu) << "nothing beyond the pairs made";
    EXPECT_EQ(Pair(lastLeft, lastRight), c.source.back()) << "the last pair carries to the next frame";
    EXPECT_NEAR(position, 2110 * kPlaybackStep - 1920, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, Resampler, ::testing::ValuesIn(kResampleCases),
                         [](const ::testing::TestParamInfo<ResampleCase>& info) { return info.param.name; });

// ------------------------------------------------------------------ on the card

class AudioChannelTest : public CardIoTest {
public:
    void SetUp() override {
        CardIoTest::SetUp();
        playback = MakePlayback(false);
        capture = MakeCapture(false);
    }
    void TearDown() override {
        playback.reset();
        capture.reset();
        CardIoTest::TearDown();
    }

    std::unique_ptr<CAudioPlaybackChannel> MakePlayback(bool wide) {
        auto p = std::make_unique<CAudioPlaybackChannel>(board);
        p->SetDescriptor(Describe(Direction::AudioPlayback, 0, wide));
        return p;
    }
    std::unique_ptr<CAudioCaptureChannel> MakeCapture(bool wide) {
        auto c = std::make_unique<CAudioCaptureChannel>(board);
        c->SetDescriptor(Describe(Direction::AudioCapture, 0, wide));
        return c;
    }

    RingCounters Ring(FpgaRing ring) { return GetRingCounters(0, ring, 0); }
    // The card captures lazily, when it is next looked at: look, so that the
    // frames have landed before a test writes its own content over them.
    void CaptureFrames(uint64_t frames) {
        AdvanceFrames(frames);
        Ring(FpgaRing::AudioCapture);
    }
    std::vector<uint32_t> SlotWords(uint32_t byteAddress, uint32_t words) {
        std::vector<uint32_t> w(words);
        ReadCardMemory(0, byteAddress, w.data(), words * 4);
        return w;
    }
    std::vector<uint32_t> PlaybackSlot(uint32_t slot) {
        return SlotWords(RingSlotAddress(FpgaRing::AudioPlayback, 0, slot), 4096);
    }
    // Writes one frame and gives the slot it went to.
    uint32_t Write(int64_t time, const std::vector<uint32_t>& frame) {
        const uint32_t slot = Ring(FpgaRing::AudioPlayback).writeIndex;
        EXPECT_EQ(playback->WriteOneFrameToBuffer(time, frame.data(), 1), 1u);
        EXPECT_EQ(Ring(FpgaRing::AudioPlayback).writeIndex, (slot + 1) % 8) << "committed";
        return slot;
    }
    // How many pairs of the slot the frame of constant `value` filled (the
    // first two may blend in the previous frame's last pair; what lies behind
    // the frame's pairs is what earlier, other frames left).
    static uint32_t PairsOf(const std::vector<uint32_t>& slot, uint32_t value) {
        uint32_t n = 2;
        while (n < slot.size() && slot[n] == value) ++n;
        return n;
    }

    std::unique_ptr<CAudioPlaybackChannel> playback;
    std::unique_ptr<CAudioCaptureChannel> capture;
};

TEST_F(AudioChannelTest, EightPlaybackFramesFollowTheCardsCycle) {
    // Each slot gets the pairs the card plays of it at its phase.
    const uint32_t expected[8] = {2109, 2109, 2110, 2109, 2109, 2110, 2109, 2110};
    uint32_t total = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        const int32_t v = 1000 * static_cast<int32_t>(k + 1);
        const uint64_t bytes = GetDmaChannelInfo(0, 0).bytes;
        const uint32_t slot = Write(kCycleStart + k * kFramePeriod, Constant(v, -v));
        EXPECT_EQ(PeekFpgaRegister(0, 236), k) << "the frame's phase";
        EXPECT_EQ(GetDmaChannelInfo(0, 0).bytes - bytes, 16384u) << "a whole slot";
        // -v is stored as -v + 1 (+ 0.5 truncated toward zero).
        EXPECT_EQ(PairsOf(PlaybackSlot(slot), Pair(v, 1 - v)), expected[k]) << "phase " << k;
        total += expected[k];
    }
    EXPECT_EQ(total, 16875u);
}

TEST_F(AudioChannelTest, AFrameOnlyOneFieldLaterCountsAsWritten) {
    const auto frame = Constant(100, 200);
    Write(kCycleStart, frame);
    EXPECT_EQ(playback->GetLastFrameTimeStamp(), kCycleStart + 200000) << "stored one field on";
    ClearDmaEvents(0, 0);
    EXPECT_EQ(playback->WriteOneFrameToBuffer(kCycleStart + 200000, frame.data(), 1), 1u);
    EXPECT_EQ(DmaTransfers(0), 0u);
    EXPECT_EQ(Ring(FpgaRing::AudioPlayback).count, 1u);
    Write(kCycleStart + kFramePeriod, frame);
    EXPECT_EQ(DmaTransfers(0), 1u);
}

// Every pair the card plays over two cycles is the sine resampled in one go
// (at a lag of 15/16 of a card pair): no pair lost or played stale where the
// frames meet. A frame that never reaches the card (its ring slot keeps what
// it held) moves none of the later ones: they stay on the card's clock, but for
// the first pair after the gap, which blends in the last pair written.
TEST_F(AudioChannelTest, ASinePlayedThroughTwoCyclesMatchesOneContinuousResampling) {
    constexpr uint32_t kFrames = 16;
    constexpr uint32_t kNeverWritten = 11;
    const uint32_t counts[8] = {2109, 2109, 2110, 2109, 2109, 2110, 2109, 2110};
    std::vector<uint32_t> input(kFrames * kPairs);
    for (uint32_t n = 0; n < input.size(); ++n) {
        const double a = 2 * M_PI * 1000.0 * n / 48000.0;
        input[n] = Pair(static_cast<int32_t>(std::lround(12000 * std::sin(a))),
                        static_cast<int32_t>(std::lround(-9000 * std::cos(a))));
    }
    // The card plays what is due while the frames are written, so its ring never fills.
    clock_->Advance(kCycleStart - kFramePeriod);
    std::vector<uint32_t> played;
    std::vector<bool> checked;
    for (uint32_t k = 0; k < kFrames; ++k) {
        if (k == kNeverWritten) {
            played.insert(played.end(), counts[k % 8], 0);
            checked.insert(checked.end(), counts[k % 8] + 1, false);  // and the next frame's first
        } else {
            const std::vector<uint32_t> frame(input.begin() + k * kPairs, input.begin() + (k + 1) * kPairs);
            const auto slot = PlaybackSlot(Write(kCycleStart + k * kFramePeriod, frame));
            played.insert(played.end(), slot.begin(), slot.begin() + counts[k % 8]);
            checked.resize(played.size(), true);
        }
        AdvanceFrames(1);
    }
    ASSERT_EQ(played.size(), 2u * 16875u);
    for (uint32_t g = 0; g < played.size(); ++g) {
        if (!checked[g]) continue;
        ExpectNear(played[g], Interpolate(input, 0, (g + 15.0 / 16.0) * kPlaybackStep), "pair " + std::to_string(g));
        if (HasFailure()) break;
    }
}

TEST_F(AudioChannelTest, CaptureReadsTakeEachSlotFromItsPhase) {
    const uint32_t counts[8] = {2109, 2109, 2110, 2109, 2109, 2110, 2109, 2110};
    const double starts[8] = {0.0, 0.375, 0.75, 0.125, 0.5, 0.875, 0.25, 0.625};
    ASSERT_EQ(capture->Start(), 1u);
    CaptureFrames(8);
    ASSERT_EQ(Ring(FpgaRing::AudioCapture).count, 8u);
    // Ramps that climb 7 a pair: taking in a pair too many or too few shows beyond the rounding.
    const auto ramp = [](uint32_t base) {
        std::vector<uint32_t> r(4096);
        for (uint32_t i = 0; i < r.size(); ++i) {
            const auto v = static_cast<int32_t>((base + 7 * i) % 30000);
            r[i] = Pair(v, -v);
        }
        return r;
    };
    const auto fill = [&](uint32_t slot, const std::vector<uint32_t>& content) {
        WriteCardMemory(0, RingSlotAddress(FpgaRing::AudioCapture, 0, slot), content.data(), 16384);
    };
    for (uint32_t k = 0; k < 8; ++k) fill(k, ramp(2000 * k));
    uint32_t last = 0;
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t phase = k % 8;
        if (k == 8) {
            CaptureFrames(1);  // slot 0 again
            fill(0, ramp(500));
        }
        const auto source = k == 8 ? ramp(500) : ramp(2000 * k);
        std::vector<uint32_t> frame(kPairs);
        int64_t time = 0;
        ASSERT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data(), 1), 1u) << k;
        const uint64_t stamp = PeekFpgaRegister(0, 200 + 4 * phase);
        EXPECT_EQ(time, static_cast<int64_t>(stamp * 100)) << "the slot's capture time";
        for (uint32_t j = 0; j < kPairs; ++j) {
            ExpectNear(frame[j], Interpolate(source, last, starts[phase] + j * kCaptureStep),
                       "frame " + std::to_string(k) + " pair " + std::to_string(j));
            if (HasFailure()) return;
        }
        last = source[counts[phase] - 1];
    }
}

TEST_F(AudioChannelTest, TheWideLayoutCarriesEachSampleInAWordOfItsOwn) {
    auto wide = MakePlayback(true);
    std::vector<uint32_t> frame(kPairs);
    for (uint32_t i = 0; i < kPairs; ++i)
        frame[i] = Pair(static_cast<int32_t>(i * 17) - 16000, 12345 - static_cast<int32_t>(i));
    const uint64_t bytes = GetDmaChannelInfo(0, 0).bytes;
    ASSERT_EQ(wide->WriteOneFrameToBuffer(kCycleStart, frame.data(), 1), 1u);
    EXPECT_EQ(GetDmaChannelInfo(0, 0).bytes - bytes, 32768u) << "a whole wide slot";
    const auto words = SlotWords(0x39F400 * 4, 2 * kPairs);
    for (uint32_t i = 0; i < kPairs; ++i) {
        ASSERT_EQ(words[2 * i], static_cast<uint32_t>(Left(frame[i])) << 16) << i;
        ASSERT_EQ(words[2 * i + 1], (static_cast<uint32_t>(Right(frame[i])) << 16) | 2u) << i;
    }
    // Read back through a wide capture ring: the same pairs again.
    auto reader = MakeCapture(true);
    ASSERT_EQ(reader->Start(), 1u);
    CaptureFrames(1);
    WriteCardMemory(0, 0x38F400 * 4, words.data(), 2 * kPairs * 4);
    std::vector<uint32_t> back(kPairs);
    int64_t time = 0;
    ASSERT_EQ(reader->ReadOneFrameFromBuffer(&time, back.data(), 1), 1u);
    EXPECT_EQ(back, frame);
}

TEST_F(AudioChannelTest, TheRawTimeVariantsTakeThePhaseFromTheTime) {
    // Capture: slot 0 whose raw time says phase 3 starts at position 0.125.
    ASSERT_EQ(capture->Start(), 1u);
    CaptureFrames(1);
    const auto source = Constant(8000, -8000, 4096);
    WriteCardMemory(0, RingSlotAddress(FpgaRing::AudioCapture, 0, 0), source.data(), 16384);
    PokeFpgaRegister(0, 200, 6);  // (6 >> 1) % 8 = 3
    std::vector<uint32_t> frame(kPairs);
    uint32_t raw = 0;
    ASSERT_EQ(capture->ReadOneFrameFromBuffer32(&raw, frame.data(), 1), 1u);
    EXPECT_EQ(raw, 6u);
    ExpectNear(frame[0], Pair(1000, -1000), "first pair: 0.875 of the last (0) and 0.125 of the first");

    // Playback: the raw time is written unscaled, no phase goes to the card, and
    // (t >> 1) % 8 gives the phase that places the pairs: 1, then 0.
    PokeFpgaRegister(0, 236, 5);
    const uint32_t first = Ring(FpgaRing::AudioPlayback).writeIndex;
    ASSERT_EQ(playback->WriteOneFrameToBuffer32(2, Constant(300, 300).data(), 1), 1u);
    EXPECT_EQ(PeekFpgaRegister(0, 232), 2u);
    EXPECT_EQ(PeekFpgaRegister(0, 236), 5u);
    EXPECT_EQ(PairsOf(PlaybackSlot(first), Pair(300, 300)), 2109u);
    EXPECT_EQ(playback->WriteOneFrameToBuffer32(2, Constant(1, 1).data(), 1), 1u) << "not later: counts as written";
    ASSERT_EQ(playback->WriteOneFrameToBuffer32(16, Constant(400, 400).data(), 1), 1u);
    EXPECT_EQ(PairsOf(PlaybackSlot(first + 1), Pair(400, 400)), 2109u) << "phase 0";
    EXPECT_EQ(playback->GetLastFrameTimeStamp(), 0) << "the 64-bit stamp is a separate one";
}

TEST_F(AudioChannelTest, ALockHeldElsewhereMeansNoTransferEitherWay) {
    playback->SetDmaLockTimeout(30);
    capture->SetDmaLockTimeout(30);
    ASSERT_EQ(capture->Start(), 1u);
    AdvanceFrames(1);
    qn::test::DmaLockHolder holder(Bridge(), 0);
    const qn::test::LogTail log;
    const auto frame = Constant(1, 2);
    EXPECT_EQ(playback->WriteOneFrameToBuffer(kCycleStart, frame.data(), 1), 0u);
    std::vector<uint32_t> in(kPairs);
    int64_t time = 0;
    EXPECT_EQ(capture->ReadOneFrameFromBuffer(&time, in.data(), 1), 0u);
    EXPECT_EQ(log.Count("A lock Dma fial!!! "), 2u);
    EXPECT_EQ(DmaTransfers(0), 0u);
    EXPECT_EQ(playback->GetLastFrameTimeStamp(), 0);
}

TEST_F(AudioChannelTest, AnUnansweredReadLeavesFrameAndResamplerAlone) {
    ASSERT_EQ(capture->Start(), 1u);
    AdvanceFrames(2);
    SetNeverAcknowledge(0, FpgaRing::AudioCapture, 0, true);
    std::vector<uint32_t> frame(kPairs, 0x12345678u);
    int64_t time = 9;
    const float position = capture->GetResamplePosition();
    EXPECT_EQ(capture->ReadOneFrameFromBuffer(&time, frame.data(), 1), 0u);
    EXPECT_EQ(time, 9);
    EXPECT_EQ(frame, std::vector<uint32_t>(kPairs, 0x12345678u));
    EXPECT_EQ(capture->GetResamplePosition(), position);
    EXPECT_EQ((PeekFpgaRegister(0, 16) >> 9) & 1u, 0u) << "the read request is lowered";
    EXPECT_TRUE(qn::test::DmaLockFree(Bridge(), 0));
    EXPECT_EQ(DmaTransfers(0), 0u);
}

}  // namespace
