#include "sdk/engine/BitmapFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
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

// Why `name` in the open folder cannot take a picture, or empty when it can:
// a name that is not there yet (a new file) or a regular file this process may
// write. Nothing is followed: a symbolic link is refused as it is.
std::string TargetRefusal(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::string() : Reason("file name");
    }
    if (S_ISLNK(st.st_mode)) return "the name is a symbolic link";
    if (S_ISDIR(st.st_mode)) return "the name is a folder";
    if (S_ISFIFO(st.st_mode)) return "the name is a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "the name is a device";
    if (!S_ISREG(st.st_mode)) return "the name is not a regular file";
    // Write bits are looked at as well: a process with every right (root)
    // still leaves a file alone that is marked read-only.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
        return "the file is read-only";
    }
    return {};
}

// The folder of a picture, opened for creating a file in it; -1 (and the
// reason) when it is missing, not a folder, or not writable.
int OpenFolder(const std::string& folder, std::string* error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = Reason("folder");
        return -1;
    }
    if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        *error = Reason("folder");
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder of `path`, opened as OpenFolder does, and the name in it; -1
// (and the reason) as well for a path without a file name.
int OpenFolderOf(const std::string& path, std::string* name, std::string* error) {
    std::string folder;
    SplitPath(path, &folder, name);
    if (name->empty()) {
        *error = "no file name";
        return -1;
    }
    return OpenFolder(folder, error);
}

// Bytes of the target's name that a temporary name repeats: with the suffix it
// stays within what a folder entry may hold.
constexpr std::size_t kTemporaryNameBytes = 200;

// Creates a temporary file beside the target that no one else has opened:
// the name carries the process id and a counter, and the creation is exclusive.
int CreateTemporary(int folder, const std::string& name, std::string* temporary) {
    static std::atomic_uint32_t counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter.fetch_add(1));
        *temporary = "." + name.substr(0, kTemporaryNameBytes) + suffix;
        // The permissions of a file created in the ordinary way (the umask applies).
        const int fd = ::openat(folder, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes the header and the pixels into the temporary, then gives it the
// target's name once the target is still one a picture may replace.
bool WriteInFolder(int folder, const std::string& name, const void* pixels, uint32_t width, uint32_t height,
                   std::string* error) {
    const std::string refusal = TargetRefusal(folder, name);
    if (!refusal.empty()) {
        *error = refusal;
        return false;
    }
    std::string temporary;
    const int fd = CreateTemporary(folder, name, &temporary);
    if (fd < 0) {
        *error = Reason("create");
        return false;
    }
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * 4;
    const std::array<uint8_t, kBitmapHeaderBytes> header = MakeBitmapHeader(width, height);
    bool ok = WriteAll(fd, header.data(), header.size()) &&
              WriteAll(fd, static_cast<const uint8_t*>(pixels), static_cast<std::size_t>(pixelBytes));
    if (!ok) *error = Reason("write");
    if (::close(fd) != 0 && ok) {
        *error = Reason("close");
        ok = false;
    }
    if (ok) {
        // The name may have changed meaning while the picture was written.
        const std::string late = TargetRefusal(folder, name);
        if (!late.empty()) {
            *error = late;
            ok = false;
        }
    }
    if (ok && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        *error = Reason("rename");
        ok = false;
    }
    if (!ok) ::unlinkat(folder, temporary.c_str(), 0);
    return ok;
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

bool CheckBitmapPath(const std::string& path, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    std::string name;
    const int fd = OpenFolderOf(path, &name, error);
    if (fd < 0) return false;
    *error = TargetRefusal(fd, name);
    ::close(fd);
    return error->empty();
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
    std::string name;
    const int fd = OpenFolderOf(path, &name, error);
    if (fd < 0) return false;
    const bool ok = WriteInFolder(fd, name, pixels, width, height, error);
    ::close(fd);
    return ok;
}

}  // namespace qn::engine
