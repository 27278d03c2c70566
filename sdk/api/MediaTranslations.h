// Value translations of the media-playback exports: packed time codes, the
// caller's file-information record filled from the engine's record, and the
// fixed arguments of the recorder exports. Pure functions, no card involved.
#pragma once

#include <cstdint>

#include "sdk/api/Vq8800play.h"

namespace qn::api {

// hours << 24 | minutes << 16 | seconds << 8 | frames, each field taken modulo 256.
constexpr uint32_t PackTimeCode(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames) {
    return ((hours & 0xFFu) << 24) | ((minutes & 0xFFu) << 16) | ((seconds & 0xFFu) << 8) | (frames & 0xFFu);
}

constexpr uint32_t PackTimeCode(const MediaTimeCode& t) {
    return PackTimeCode(t.hours, t.minutes, t.seconds, t.frames);
}

// Each byte of the packed value as an unsigned field 0..255.
constexpr MediaTimeCode UnpackTimeCode(uint32_t packed) {
    return MediaTimeCode{(packed >> 24) & 0xFFu, (packed >> 16) & 0xFFu, (packed >> 8) & 0xFFu, packed & 0xFFu};
}

// The engine's file-information record: 22 unsigned cells.
inline constexpr unsigned kEngineFileInfoCells = 22;

// Cells of the engine's record that the exports read.
namespace engine_cell {
inline constexpr unsigned kHours = 1;
inline constexpr unsigned kMinutes = 2;
inline constexpr unsigned kSeconds = 3;
inline constexpr unsigned kFrames = 4;
inline constexpr unsigned kFileKind = 6;
inline constexpr unsigned kFrameTimeLow = 8;
inline constexpr unsigned kFrameTimeHigh = 9;
inline constexpr unsigned kWidth = 12;
inline constexpr unsigned kHeight = 13;
inline constexpr unsigned kStreamKind = 17;
inline constexpr unsigned kDvdAudioStreams = 18;
inline constexpr unsigned kDvdSubPictureStreams = 19;
inline constexpr unsigned kDemultiplexer = 20;
}  // namespace engine_cell

// The 64-bit signed frame time (100 ns units) held in cells 8 (low) and 9 (high).
int64_t FrameTimeOf(const uint32_t* engineRecord);

// Frames a second of a frame time, in floating point: 0 when the time is 0.
float FramesPerSecond(int64_t frameTime100ns);

// Fills the caller's record, all but the demultiplexer cell, from a successful
// engine record; with withDemultiplexer that cell too.
void FillFileInformation(const uint32_t* engineRecord, MediaFileInformation* info, bool withDemultiplexer);

// The record of a failed query: every cell 0 (the floats 0.0) but the
// demultiplexer cell, which is not touched.
void ClearFileInformation(MediaFileInformation* info);

// The analysed form accepts analysis entries 0..100.
inline constexpr uint32_t kMaxAnalysisEntry = 100;

// Recorder channel that every recorder export addresses.
inline constexpr uint32_t kRecorderChannel = 0;
// The constant third argument of the recorder open, start and stop calls.
inline constexpr uint32_t kRecorderFixedFlag = 1;
// The text handed to the recorder calls that take one but get none from the caller.
inline constexpr const wchar_t* kEmptyText = L"";

}  // namespace qn::api
