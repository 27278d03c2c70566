#include "sdk/api/MediaTranslations.h"

#include <bit>

namespace qn::api {

namespace {

uint32_t FloatCell(float value) { return std::bit_cast<uint32_t>(value); }

}  // namespace

int64_t FrameTimeOf(const uint32_t* engineRecord) {
    const uint64_t bits = (static_cast<uint64_t>(engineRecord[engine_cell::kFrameTimeHigh]) << 32) |
                          engineRecord[engine_cell::kFrameTimeLow];
    return static_cast<int64_t>(bits);
}

float FramesPerSecond(int64_t frameTime100ns) {
    if (frameTime100ns == 0) return 0.0f;
    return static_cast<float>(10'000'000.0 / static_cast<double>(frameTime100ns));
}

void FillFileInformation(const uint32_t* engineRecord, uint32_t* cells, bool withDemultiplexer) {
    namespace c = engine_cell;
    const int64_t frameTime = FrameTimeOf(engineRecord);
    cells[0] = PackTimeCode(engineRecord[c::kHours], engineRecord[c::kMinutes], engineRecord[c::kSeconds],
                            engineRecord[c::kFrames]);
    cells[1] = engineRecord[c::kWidth];
    cells[2] = engineRecord[c::kHeight];
    cells[3] = FloatCell(FramesPerSecond(frameTime));
    cells[4] = FloatCell(static_cast<float>(frameTime));
    cells[5] = engineRecord[c::kStreamKind];
    cells[6] = engineRecord[c::kFileKind];
    cells[7] = engineRecord[c::kDvdAudioStreams];
    cells[8] = engineRecord[c::kDvdSubPictureStreams];
    if (withDemultiplexer) cells[9] = engineRecord[c::kDemultiplexer];
}

void ClearFileInformation(uint32_t* cells) {
    for (unsigned i = 0; i < kPlaybackFileInfoCells; ++i) cells[i] = 0;
    cells[3] = FloatCell(0.0f);
    cells[4] = FloatCell(0.0f);
}

}  // namespace qn::api
