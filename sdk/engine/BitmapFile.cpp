#include "sdk/engine/BitmapFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace qn::engine {

namespace {

void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The folder part of a path ("." for a bare name) and its last component.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

std::string Reason(const char* step) { return std::string(step) + ": " + std::strerror(errno); }

// Writes all of `bytes`, across short writes and interruptions.
bool WriteAll(int fd, const uint8_t* data, std::size_t bytes) {
    while (bytes > 0) {
        const ssize_t written = ::write(fd, data, bytes);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

// Creates a temporary file beside the target that no one else has opened:
// the name carries the process id and a counter, and the creation is exclusive.
int CreateTemporary(const std::string& folder, const std::string& name, std::string* temporary) {
    static std::atomic_uint32_t counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter.fetch_add(1));
        *temporary = (folder == "/" ? "/" : folder + "/") + "." + name + suffix;
        // The permissions of a file created in the ordinary way (the umask applies).
        const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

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
    Put32(h + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));  // rows top-down
    Put16(h + 26, 1);
    Put16(h + 28, 32);
    // No compression; image size, resolutions and colour counts stay 0.
    return header;
}

bool WriteBitmapFile(const std::string& path, const void* pixels, uint32_t width, uint32_t height, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * 4;
    if (pixels == nullptr || width == 0 || height == 0) {
        *error = "no picture";
        return false;
    }
    if (height > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        width > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        pixelBytes + kBitmapHeaderBytes > std::numeric_limits<uint32_t>::max()) {
        *error = "picture too large for a bitmap file";
        return false;
    }
    std::string folder, name;
    SplitPath(path, &folder, &name);
    if (name.empty()) {
        *error = "no file name";
        return false;
    }
    std::string temporary;
    const int fd = CreateTemporary(folder, name, &temporary);
    if (fd < 0) {
        *error = Reason("create");
        return false;
    }
    const std::array<uint8_t, kBitmapHeaderBytes> header = MakeBitmapHeader(width, height);
    bool ok = WriteAll(fd, header.data(), header.size()) &&
              WriteAll(fd, static_cast<const uint8_t*>(pixels), static_cast<std::size_t>(pixelBytes));
    if (!ok) *error = Reason("write");
    if (::close(fd) != 0 && ok) {
        *error = Reason("close");
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = Reason("rename");
        ok = false;
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace qn::engine
