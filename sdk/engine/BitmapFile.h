// Still pictures as uncompressed 32-bit bitmap files: a 54-byte header (the
// 14-byte file header and the 40-byte information header, little-endian) and
// the BGRA pixels row after row, top row first (the height field is negative).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qn::engine {

inline constexpr uint32_t kBitmapHeaderBytes = 54;

// The header of a width x height picture. The caller makes sure that the file
// size (54 + width x height x 4) fits in 32 bits.
std::array<uint8_t, kBitmapHeaderBytes> MakeBitmapHeader(uint32_t width, uint32_t height);

// Writes the picture to `path` (UTF-8): first into a new temporary file in the
// same folder, which then replaces the name in one step, so that a reader
// never meets a partly written picture and a failure leaves an existing file
// as it was. False, with the reason in *error, when the size is empty or its
// file would not fit 32 bits, or when a step of the writing fails (no
// temporary file is left behind).
bool WriteBitmapFile(const std::string& path, const void* pixels, uint32_t width, uint32_t height, std::string* error);

}  // namespace qn::engine
