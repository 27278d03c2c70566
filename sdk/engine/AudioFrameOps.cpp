// Measures, decibels, gains, channel modes and the phase test of one stereo
// audio frame (kAudioFramePairs pairs, left first).
#include <cmath>

#include "sdk/engine/ImageProcess.h"

namespace {

constexpr int32_t kPairs = CImageProcess::kAudioFramePairs;

}  // namespace

// Takes the mean of each channel off in a second pass, so a constant offset adds nothing to the
// RMS and a frame of equal samples reads 0. The unnamed parameter has no effect on the result.
uint32_t CImageProcess::MeasureAudioRms(const int16_t* samples, int32_t, float* left, float* right) {
    if (samples == nullptr || left == nullptr || right == nullptr) return 0;
    float sum[2] = {0.0f, 0.0f};
    for (int32_t i = 0; i < kPairs; ++i) {
        sum[0] += samples[2 * i];
        sum[1] += samples[2 * i + 1];
    }
    const float mean[2] = {sum[0] / 1920.0f, sum[1] / 1920.0f};
    float squares[2] = {0.0f, 0.0f};
    for (int32_t i = 0; i < kPairs; ++i) {
        for (int c = 0; c < 2; ++c) {
            const float d = samples[2 * i + c] - mean[c];
            squares[c] += d * d;
        }
    }
    *left = std::sqrt(squares[0] / 1920.0f);
    *right = std::sqrt(squares[1] / 1920.0f);
    return 1;
}

float CImageProcess::ToDecibels(float reference, float value) {
    // The floor keeps the logarithm away from zero: a silent channel reads 20 x log10(0.00001) =
    // -100 dB. The reference must be above 0, since it is also the divisor.
    const float floor = reference * 0.00001f;
    return 20.0f * std::log10((value > floor ? value : floor) / reference);
}

// Inverse of the decibel scale for amplitudes: -20 dB gives 0.1 and 0 dB gives 1.
float CImageProcess::DecibelsToGain(float decibels) { return std::pow(10.0f, decibels / 20.0f); }

uint32_t CImageProcess::DetectPhaseInversion(const int16_t* samples, int32_t* inverted) {
    if (inverted == nullptr) return 0;
    *inverted = 0;
    if (samples == nullptr) return 0;
    double sum[2] = {0.0, 0.0};
    for (int32_t i = 0; i < kPairs; ++i) {
        sum[0] += samples[2 * i];
        sum[1] += samples[2 * i + 1];
    }
    const double meanLeft = sum[0] / kPairs;
    const double meanRight = sum[1] / kPairs;
    double together = 0.0;
    double apart = 0.0;
    for (int32_t i = 0; i < kPairs; ++i) {
        const double l = samples[2 * i] - meanLeft;
        const double r = samples[2 * i + 1] - meanRight;
        // Channels in opposite phase cancel in the sum and add up in the difference: 100 and -100
        // give 0 here and 40,000 in `apart`. Equal totals, as in silence, count as not inverted.
        together += (l + r) * (l + r);
        apart += (l - r) * (l - r);
    }
    *inverted = std::sqrt(together / kPairs) < std::sqrt(apart / kPairs) ? 1 : 0;
    return 1;
}

uint32_t CImageProcess::ApplyAudioChannelMode(int16_t* samples, int32_t mode, int32_t inverted) {
    if (samples == nullptr) return 0;
    for (int32_t i = 0; i < kPairs; ++i) {
        int16_t& l = samples[2 * i];
        int16_t& r = samples[2 * i + 1];
        switch (mode) {
            case 1:
                r = l;
                break;
            case 2:
                l = r;
                break;
            case 3: {
                // An inverted pair is subtracted, so that its channels do not cancel. The lowest
                // result is above -32,768, so only the upper end needs a clamp.
                double mixed = inverted != 0 ? (l - r) / 2.0 + 0.5 : (l + r) / 2.0 + 0.5;
                // Half the difference of full-scale opposite samples would be 32,768.
                if (mixed > 32767.0) mixed = 32767.0;
                l = r = static_cast<int16_t>(mixed);  // truncated toward zero
                break;
            }
            default:
                // Leaves at the first pair, before any sample has changed.
                return 1;
        }
    }
    return 1;
}

uint32_t CImageProcess::ApplyAudioGain(int16_t* samples, float leftDecibels, float rightDecibels) {
    if (samples == nullptr) return 0;
    const float gain[2] = {DecibelsToGain(leftDecibels), DecibelsToGain(rightDecibels)};
    for (int32_t i = 0; i < 2 * kPairs; ++i) {
        // Even indexes are left samples and odd ones right. The product is clamped before the cast
        // because converting an out-of-range float to int16_t is undefined.
        float v = samples[i] * gain[i & 1];
        if (v > 32767.0f) v = 32767.0f;
        if (v < -32768.0f) v = -32768.0f;
        samples[i] = static_cast<int16_t>(v);
    }
    return 1;
}
