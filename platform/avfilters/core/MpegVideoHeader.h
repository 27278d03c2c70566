// The MPEG-1/2 video sequence header that a demultiplexer announces in its
// video output's format block, and the chroma format its extension carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qn::av {

// The most sequence-header bytes kept: the header with both quantiser
// matrices and its extensions fit well within it.
constexpr size_t kMaxSequenceHeaderBytes = 512;

// The sequence header (00 00 01 B3) found in `data` with the extensions and
// user data that follow it, up to the next other start code; cut at a start
// code so that it stays within kMaxSequenceHeaderBytes. Empty when there is
// none, or when the header alone is longer than that.
std::vector<uint8_t> ExtractSequenceHeader(std::span<const uint8_t> data);

// chroma_format of the sequence extension in `header` (1 4:2:0, 2 4:2:2,
// 3 4:4:4), or 0 when there is none (MPEG-1).
int SequenceChromaFormat(std::span<const uint8_t> header);

}  // namespace qn::av
