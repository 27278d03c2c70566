// Audio measures, decibels, gains, channel modes and the phase test on one
// stereo frame of 1,920 pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sdk/engine/ImageProcess.h"

namespace {

// Builds stereo frames of interleaved 16-bit samples, left first, hands them to the static audio
// functions of CImageProcess and compares the outcome with values worked out by hand or in double
// precision. Gains and channel modes change the frame in place, while the measures answer through
// pointers. The calls tried here with a null frame or result pointer return 0.
constexpr int kPairs = CImageProcess::kAudioFramePairs;

// Both channels carry 1 kHz at 48 kHz, so 1,920 pairs hold exactly 40 cycles and each channel's
// mean is its offset. A negative amplitude turns the channel's phase round. Offset and amplitude
// together must stay within 16 bits, since the cast does not clip.
std::vector<int16_t> Frame(double leftAmp, double rightAmp, double leftOffset = 0, double rightOffset = 0) {
    std::vector<int16_t> s(2 * kPairs);
    for (int i = 0; i < kPairs; ++i) {
        const double phase = 2 * M_PI * 1000.0 * i / 48000.0;
        s[2 * i] = static_cast<int16_t>(std::lround(leftOffset + leftAmp * std::sin(phase)));
        s[2 * i + 1] = static_cast<int16_t>(std::lround(rightOffset + rightAmp * std::sin(phase)));
    }
    return s;
}

TEST(AudioDecibels, FloorGainAndRoundTrip) {
    EXPECT_FLOAT_EQ(CImageProcess::ToDecibels(5000.0f, 0.0f), -100.0f);
    EXPECT_FLOAT_EQ(CImageProcess::ToDecibels(5000.0f, 5000.0f), 0.0f);
    // The reference comes first: 20 * log10(2500 / 5000) is -6.0206.
    EXPECT_NEAR(CImageProcess::ToDecibels(5000.0f, 2500.0f), -6.0206f, 1e-4);
    EXPECT_FLOAT_EQ(CImageProcess::DecibelsToGain(0.0f), 1.0f);
    EXPECT_NEAR(CImageProcess::DecibelsToGain(-20.0f), 0.1f, 1e-7);
}

TEST(AudioGain, SixDecibelsClipsAtFullScaleBothWaysAndTruncates) {
    std::vector<int16_t> s(2 * kPairs, 0);
    s[0] = 20000;
    s[1] = -20000;
    s[2] = 101;  // left: +6 dB
    s[3] = 101;  // right: -6 dB gives 50.6, truncated to 50
    s[4] = -3;
    s[5] = -101;
    ASSERT_EQ(CImageProcess::ApplyAudioGain(s.data(), 6.0f, -6.0f), 1u);
    // +6 dB is a factor of about 1.995, so 20000 would become about 39,905 and is held at 32767.
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(s[1], static_cast<int16_t>(-20000 * CImageProcess::DecibelsToGain(-6.0f)));
    EXPECT_EQ(s[2], static_cast<int16_t>(101 * CImageProcess::DecibelsToGain(6.0f)));
    EXPECT_EQ(s[3], 50);
    EXPECT_EQ(s[4], -5) << "-5.98 truncated toward zero";
    EXPECT_EQ(s[5], -50);
    std::vector<int16_t> low(2 * kPairs, -20000);
    ASSERT_EQ(CImageProcess::ApplyAudioGain(low.data(), 6.0f, 6.0f), 1u);
    EXPECT_EQ(low[0], -32768);
    EXPECT_EQ(low[1], -32768);
    EXPECT_EQ(CImageProcess::ApplyAudioGain(nullptr, 0.0f, 0.0f), 0u);
}

// Mode 3 averages the pair, or halves left minus right when inverted, then adds 0.5 and truncates
// toward zero: -3 and -4 average -3.5, which ends as -3. The inverted full-scale pair reaches
// 32768 and is clipped. Modes 0 and 4 leave the pair alone and still return 1.
TEST(AudioChannelMode, CopiesMixesAndInvertsThePairs) {
    struct Case {
        int32_t mode, inverted;
        int16_t l, r, wantL, wantR;
    } cases[] = {
        {1, 0, 5, 9, 5, 5},
        {2, 0, 5, 9, 9, 9},
        {3, 0, -3, -4, -3, -3},
        {3, 0, 3, 4, 4, 4},
        {3, 1, -3, -4, 1, 1},
        {3, 1, 4, 9, -2, -2},
        {3, 1, 32767, -32768, 32767, 32767},
        {3, 0, -32768, -32768, -32767, -32767},
        {0, 0, 5, 9, 5, 9},
        {4, 1, 5, 9, 5, 9},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> s(2 * kPairs);
        for (int i = 0; i < kPairs; ++i) {
            s[2 * i] = c.l;
            s[2 * i + 1] = c.r;
        }
        ASSERT_EQ(CImageProcess::ApplyAudioChannelMode(s.data(), c.mode, c.inverted), 1u);
        EXPECT_EQ(s[0], c.wantL) << "mode " << c.mode << " inverted " << c.inverted << " on " << c.l << "," << c.r;
        EXPECT_EQ(s[1], c.wantR);
        EXPECT_EQ(s[2 * kPairs - 2], c.wantL) << "every pair";
    }
    EXPECT_EQ(CImageProcess::ApplyAudioChannelMode(nullptr, 1, 0), 0u);
}

TEST(AudioRms, MatchesADoublePrecisionReferenceAboutEachChannelsMean) {
    const auto s = Frame(12000.0, 3000.0, 500.0, -800.0);
    double mean[2] = {0, 0};
    for (int i = 0; i < kPairs; ++i) {
        mean[0] += s[2 * i];
        mean[1] += s[2 * i + 1];
    }
    mean[0] /= kPairs;
    mean[1] /= kPairs;
    double sq[2] = {0, 0};
    for (int i = 0; i < kPairs; ++i)
        for (int c = 0; c < 2; ++c) sq[c] += (s[2 * i + c] - mean[c]) * (s[2 * i + c] - mean[c]);
    float left = 0, right = 0;
    ASSERT_EQ(CImageProcess::MeasureAudioRms(s.data(), 0, &left, &right), 1u);
    // Single-precision sums over 1,920 samples: within 1e-4 of the exact value.
    EXPECT_NEAR(left, std::sqrt(sq[0] / kPairs), std::sqrt(sq[0] / kPairs) * 1e-4);
    EXPECT_NEAR(right, std::sqrt(sq[1] / kPairs), std::sqrt(sq[1] / kPairs) * 1e-4);
    // A sine's RMS is its peak over the square root of 2, here about 8485; the 500 offset must not
    // add to it.
    EXPECT_NEAR(left, 12000.0 / std::sqrt(2.0), 2.0);
    EXPECT_EQ(CImageProcess::MeasureAudioRms(s.data(), 0, nullptr, &right), 0u);
}

TEST(AudioPhase, InvertedPairsAreFoundAndInPhaseOnesAreNot) {
    int32_t inverted = 7;
    // The two frames differ only in the sign of the right amplitude. Their channel offsets are
    // opposite in both and must not sway the answer.
    const auto inPhase = Frame(10000.0, 8000.0, 300.0, -300.0);
    ASSERT_EQ(CImageProcess::DetectPhaseInversion(inPhase.data(), &inverted), 1u);
    EXPECT_EQ(inverted, 0);
    const auto opposite = Frame(10000.0, -8000.0, 300.0, -300.0);
    ASSERT_EQ(CImageProcess::DetectPhaseInversion(opposite.data(), &inverted), 1u);
    EXPECT_EQ(inverted, 1);
    inverted = 7;
    EXPECT_EQ(CImageProcess::DetectPhaseInversion(nullptr, &inverted), 0u);
    EXPECT_EQ(inverted, 0) << "the flag is cleared first";
}

}  // namespace
