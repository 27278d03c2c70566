/*
 * Turns the engine's record of numbered cells into the caller's file information, and resets that
 * information when a query fails. FillFileInformation rebuilds the 64-bit frame time from two
 * cells first, since both the frame rate and the frame time field come from it.
 */
#include "sdk/api/MediaTranslations.h"

namespace qn::api {

int64_t FrameTimeOf(const uint32_t* engineRecord) {
    // The high cell is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. With high 1 and low 0 the result is 4294967296.
    const uint64_t bits = (static_cast<uint64_t>(engineRecord[engine_cell::kFrameTimeHigh]) << 32) |
                          engineRecord[engine_cell::kFrameTimeLow];
    return static_cast<int64_t>(bits);
}

float FramesPerSecond(int64_t frameTime100ns) {
    // Zero is caught before the division, which would otherwise give infinity. A frame time of
    // 400000 gives 10000000 / 400000 = 25 frames a second.
    if (frameTime100ns == 0) return 0.0f;
    return static_cast<float>(10'000'000.0 / static_cast<double>(frameTime100ns));
}

void FillFileInformation(const uint32_t* engineRecord, MediaFileInformation* info, bool withDemultiplexer) {
    namespace c = engine_cell;
    const int64_t frameTime = FrameTimeOf(engineRecord);
    // One hour, 2 minutes, 3 seconds and 4 frames pack to 0x01020304.
    info->duration = PackTimeCode(engineRecord[c::kHours], engineRecord[c::kMinutes], engineRecord[c::kSeconds],
                                  engineRecord[c::kFrames]);
    info->width = engineRecord[c::kWidth];
    info->height = engineRecord[c::kHeight];
    info->framesPerSecond = FramesPerSecond(frameTime);
    // A float holds whole numbers exactly only up to 16777216, so longer frame times may be
    // rounded.
    info->frameTime = static_cast<float>(frameTime);
    info->streamKind = engineRecord[c::kStreamKind];
    info->fileKind = engineRecord[c::kFileKind];
    info->dvdAudioStreams = engineRecord[c::kDvdAudioStreams];
    info->dvdSubPictureStreams = engineRecord[c::kDvdSubPictureStreams];
    if (withDemultiplexer) info->demultiplexer = engineRecord[c::kDemultiplexer];
}

void ClearFileInformation(MediaFileInformation* info) {
    info->duration = 0;
    info->width = 0;
    info->height = 0;
    info->framesPerSecond = 0.0f;
    info->frameTime = 0.0f;
    info->streamKind = 0;
    info->fileKind = 0;
    info->dvdAudioStreams = 0;
    info->dvdSubPictureStreams = 0;
}

}  // namespace qn::api
