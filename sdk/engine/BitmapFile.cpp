/*
 * Turns a pixel buffer into a bitmap file through a replacement file that takes the target name at
 * the last step. WriteBitmapFile checks the picture's size first, because MakeBitmapHeader
 * computes the file size in 32 bits. Header and pixels are then written in that order, and the
 * file is closed and committed; a failure on the way returns before the commit.
 */
#include "sdk/engine/BitmapFile.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/os/PlainFiles.h"

namespace qn::engine {

namespace {

void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string Reason(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

}  // namespace

std::array<uint8_t, kBitmapHeaderBytes> MakeBitmapHeader(uint32_t width, uint32_t height) {
    std::array<uint8_t, kBitmapHeaderBytes> header{};
    uint8_t* h = header.data();
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, kBitmapHeaderBytes + width * height * 4);
    Put32(h + 10, kBitmapHeaderBytes);
    Put32(h + 14, 40);
    Put32(h + 18, width);
    // A height of 1080 is stored as -1080, which is 0xFFFFFBC8.
    Put32(h + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));  // rows top-down
    Put16(h + 26, 1);
    Put16(h + 28, 32);
    // No compression; image size, resolutions and colour counts stay 0.
    return header;
}

bool CheckBitmapPath(const std::string& path, std::string* error) { return qn::os::CheckPlainFileToWrite(path, error); }

bool WriteBitmapFile(const std::string& path, const void* pixels, uint32_t width, uint32_t height, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * 4;
    if (pixels == nullptr || width == 0 || height == 0) {
        *error = "no picture";
        return false;
    }
    // The side limits are tested before the byte count is trusted: with both sides below 2^31,
    // width x height x 4 plus the header cannot wrap in 64 bits.
    if (height > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        width > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        pixelBytes + kBitmapHeaderBytes > std::numeric_limits<uint32_t>::max()) {
        *error = "picture too large for a bitmap file";
        return false;
    }
    qn::os::PlainFileReplacement file;
    if (!file.Create(path, error)) return false;
    const std::array<uint8_t, kBitmapHeaderBytes> header = MakeBitmapHeader(width, height);
    if (!qn::os::WriteAllTo(file.Descriptor(), header.data(), header.size()) ||
        !qn::os::WriteAllTo(file.Descriptor(), pixels, static_cast<std::size_t>(pixelBytes))) {
        *error = Reason("write");
        return false;
    }
    // Closed before the commit, so that an error reported at close keeps the old file; the code
    // comes back as a value and goes into errno for Reason to read.
    const int closed = file.Close();
    if (closed != 0) {
        errno = closed;
        *error = Reason("close");
        return false;
    }
    return file.Commit(error);
}

}  // namespace qn::engine
