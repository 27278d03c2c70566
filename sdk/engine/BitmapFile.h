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

// Whether `path` (UTF-8) may take a picture: it names a new file in an
// existing folder this process may write in, or an existing regular file it
// may write (one whose write permission bits are all clear counts as
// read-only even for a process with every right). A symbolic link, a folder,
// a FIFO, a device or any other kind of file is refused, as are a name the
// system cannot take (too long) and a path that ends in a slash. False with
// the reason in *error.
bool CheckBitmapPath(const std::string& path, std::string* error);

// Writes the picture to `path` (UTF-8), which must pass CheckBitmapPath both
// when the writing begins and before the picture takes the name: first into a
// new temporary file in the same folder, which then replaces the name in one
// step, so that a reader never meets a partly written picture and a failure
// leaves an existing file as it was. False, with the reason in *error, when
// the size is empty or its file would not fit 32 bits, when the path is
// refused, or when a step of the writing fails (no temporary file is left
// behind).
bool WriteBitmapFile(const std::string& path, const void* pixels, uint32_t width, uint32_t height, std::string* error);

}  // namespace qn::engine
