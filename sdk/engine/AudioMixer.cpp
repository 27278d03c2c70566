#include "sdk/engine/AudioMixer.h"

#include <cmath>

#include "sdk/engine/ImageProcess.h"

namespace qn::audio {

namespace {

// The level scale: 35 dB of range, 3.4 steps a decibel.
constexpr float kLevelRangeDecibels = 35.0f;
constexpr float kLevelStepsPerDecibel = 3.4f;
// The single-precision measure of a frame at exactly a level's boundary (the
// reference itself) lands a few millionths of a decibel to either side; the
// truncation allows for that much, so the reference reads 119 and not 118.
constexpr double kLevelRounding = 1e-3;

// One channel's levelling: the new correction from the updated running
// average `average` of `frames` frames and this frame's `rms`.
float LevellingCorrection(float reference, float maxGain, float average, uint32_t frames, float rms, float last) {
    const float loudness =
        frames < kLevellingFrames
            ? (static_cast<float>(frames) * average + static_cast<float>(kLevellingFrames - frames) * rms) /
                  static_cast<float>(kLevellingFrames)
            : average;
    float correction = -CImageProcess::ToDecibels(reference, loudness);
    if (correction > maxGain) correction = maxGain;
    // Small changes are not followed, so the gain does not wander with the programme.
    if (std::fabs(last - correction) < kLevellingStep) correction = last;
    return correction;
}

}  // namespace

float VolumeToDecibels(uint32_t volume) {
    const uint32_t v = volume > 255 ? 255 : volume;
    return static_cast<float>((255.0 - static_cast<double>(v)) * -50.0 / 255.0);
}

int32_t LevelFromDecibels(float decibels) {
    const float x = decibels + kLevelRangeDecibels;
    if (!(x > 0.0f)) return 0;
    return static_cast<int32_t>(static_cast<double>(x) * static_cast<double>(kLevelStepsPerDecibel) + kLevelRounding);
}

uint32_t MixAudioVolume(int16_t* samples, uint32_t channelMode, AudioMixState* state, uint32_t volume,
                        uint32_t baseVolume, uint32_t autoAdjust, float reference, float maxGain) {
    if (samples == nullptr || state == nullptr) return 0;
    const float volumeDecibels = VolumeToDecibels(volume);
    const float baseDecibels = VolumeToDecibels(baseVolume);
    CImageProcess::ApplyAudioChannelMode(samples, static_cast<int32_t>(channelMode), 0);

    float rmsLeft = 0.0f;
    float rmsRight = 0.0f;
    CImageProcess::MeasureAudioRms(samples, 0, &rmsLeft, &rmsRight);
    const float decibelsLeft = CImageProcess::ToDecibels(reference, rmsLeft);
    const float decibelsRight = CImageProcess::ToDecibels(reference, rmsRight);

    float correctionLeft = 0.0f;
    float correctionRight = 0.0f;
    if (autoAdjust != 0) {
        // One frame more in the running average of both channels; after the
        // first kLevellingFrames it becomes an exponential average.
        const uint32_t n = state->nFrames >= kLevellingFrames ? kLevellingFrames - 1 : state->nFrames;
        const float weight = static_cast<float>(n);
        state->fAverageRmsLeft = (weight * state->fAverageRmsLeft + rmsLeft) / (weight + 1.0f);
        state->fAverageRmsRight = (weight * state->fAverageRmsRight + rmsRight) / (weight + 1.0f);
        state->nFrames = n + 1;
        correctionLeft = LevellingCorrection(reference, maxGain, state->fAverageRmsLeft, state->nFrames, rmsLeft,
                                             state->fCorrectionLeft);
        correctionRight = LevellingCorrection(reference, maxGain, state->fAverageRmsRight, state->nFrames, rmsRight,
                                              state->fCorrectionRight);
        state->fCorrectionLeft = correctionLeft;
        state->fCorrectionRight = correctionRight;
    }

    CImageProcess::ApplyAudioGain(samples, volumeDecibels + baseDecibels + correctionLeft,
                                  volumeDecibels + baseDecibels + correctionRight);
    state->nLevelLeft = LevelFromDecibels(decibelsLeft + correctionLeft);
    state->nLevelRight = LevelFromDecibels(decibelsRight + correctionRight);
    return 1;
}

uint32_t MeasureAudioLevel(const int16_t* samples, int32_t* left, int32_t* right, float reference) {
    if (samples == nullptr || left == nullptr || right == nullptr) return 0;
    float rmsLeft = 0.0f;
    float rmsRight = 0.0f;
    CImageProcess::MeasureAudioRms(samples, 0, &rmsLeft, &rmsRight);
    *left = LevelFromDecibels(CImageProcess::ToDecibels(reference, rmsLeft));
    *right = LevelFromDecibels(CImageProcess::ToDecibels(reference, rmsRight));
    return 1;
}

}  // namespace qn::audio

void AudioMixState::ResetLevelling(float reference) {
    fAverageRmsLeft = reference;
    fAverageRmsRight = reference;
    nFrames = 0;
    fCorrectionLeft = 0.0f;
    fCorrectionRight = 0.0f;
}
