// The audio mixer of the play engine: one 40 ms stereo frame (1,920 pairs of
// 16-bit samples, left first) at a time, in place. A frame is brought to its
// channel mode, attenuated by its volume and base volume, optionally levelled
// toward the reference loudness, and measured on the engine's 0..255 level
// scale. Pure functions over the frame and a per-source state; the engine's
// operations pass its reference level and levelling bound.
#pragma once

#include <cstdint>

namespace qn::audio {

// The RMS amplitude that reads 0 dB unless the board says otherwise.
inline constexpr float kDefaultReferenceLevel = 5000.0f;
// The levelling correction never boosts by more than this (dB).
inline constexpr float kDefaultMaxAutoGain = 20.0f;
// Frames of the levelling's running average (10 s).
inline constexpr uint32_t kLevellingFrames = 250;
// A new correction replaces the last one only when it differs by this much (dB).
inline constexpr float kLevellingStep = 3.0f;

// Decibels of a volume byte: 0 dB at 255, -50 dB at 0; values above 255 count as 255.
float VolumeToDecibels(uint32_t volume);

// The 0..255 level of a channel `decibels` away from the reference:
// (decibels + 35) x 3.4 truncated toward zero, 0 at -35 dB and below. The
// reference level reads 119.
int32_t LevelFromDecibels(float decibels);

}  // namespace qn::audio

// The mixer's state of one source (the captured stream, the media file).
struct AudioMixState {
    // Running average of each channel's RMS amplitude (levelling).
    float fAverageRmsLeft = qn::audio::kDefaultReferenceLevel;
    float fAverageRmsRight = qn::audio::kDefaultReferenceLevel;
    // Frames in the running average, at most kLevellingFrames.
    uint32_t nFrames = 0;
    // The levelling corrections in force, dB.
    float fCorrectionLeft = 0.0f;
    float fCorrectionRight = 0.0f;
    // The levels the last mix measured.
    int32_t nLevelLeft = 0;
    int32_t nLevelRight = 0;

    // Starts the levelling afresh (a new stream): averages at `reference`, no
    // frames, no correction.
    void ResetLevelling(float reference);
};

namespace qn::audio {

// Mixes one frame in place:
//  1. channel mode 0 leaves stereo, 1 copies left to both, 2 right to both, 3
//     both get the half-sum, other modes leave the samples alone;
//  2. with `autoAdjust`, the state's running average takes the frame's RMS and
//     each channel's correction tends to bring the long-term RMS to the
//     reference (boosting at most `maxGain` dB, moving only in steps of
//     kLevellingStep or more); without it the corrections are 0 and the state's
//     average stays as it is;
//  3. the gain of each channel is volume dB + base volume dB + correction
//     (samples clamped to 16 bits);
//  4. the state's levels are those of the frame after the channel mode plus
//     the correction (volume and base volume are not part of the level).
// Returns 1 (0 for a null frame or state, touching nothing).
uint32_t MixAudioVolume(int16_t* samples, uint32_t channelMode, AudioMixState* state, uint32_t volume,
                        uint32_t baseVolume, uint32_t autoAdjust, float reference, float maxGain);

// The levels of one frame against the reference; 0 for a null frame or level pointer.
uint32_t MeasureAudioLevel(const int16_t* samples, int32_t* left, int32_t* right, float reference);

}  // namespace qn::audio
