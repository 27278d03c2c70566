#include "platform/os/PlainFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn::os {

namespace {

std::string Reason(const char* step, int code) { return std::string(step) + ": " + std::strerror(code); }

// Why a name of this kind is no plain file (empty for a regular file), and
// the errno value that goes with it.
std::string KindRefusal(mode_t mode, int* code) {
    *code = EINVAL;
    if (S_ISREG(mode)) return {};
    if (S_ISLNK(mode)) {
        *code = ELOOP;
        return "the name is a symbolic link";
    }
    if (S_ISDIR(mode)) {
        *code = EISDIR;
        return "the name is a folder";
    }
    if (S_ISFIFO(mode)) return "the name is a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "the name is a device";
    if (S_ISSOCK(mode)) return "the name is a socket";
    return "the name is not a regular file";
}

// The kind check of a path to read, without opening it; *st is what it names.
bool ReadableKind(const std::string& path, struct stat* st, std::string* refusal) {
    if (path.empty()) {
        *refusal = "no file name";
        errno = ENOENT;
        return false;
    }
    if (::lstat(path.c_str(), st) != 0) {
        const int code = errno;
        *refusal = Reason("file", code);
        errno = code;
        return false;
    }
    int code = 0;
    *refusal = KindRefusal(st->st_mode, &code);
    if (!refusal->empty()) {
        errno = code;
        return false;
    }
    return true;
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

// Why `name` in the open folder cannot be written, or empty when it can: a
// name that is not there yet (a new file) or a regular file this process may
// write. Nothing is followed: a symbolic link is refused as it is. errno
// tells a refusal (EINVAL, ELOOP, EISDIR for a name of the wrong kind, EACCES
// for a read-only file).
std::string TargetRefusal(int folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::string() : Reason("file name", errno);
    }
    int code = 0;
    std::string refusal = KindRefusal(st.st_mode, &code);
    if (!refusal.empty()) {
        errno = code;
        return refusal;
    }
    // Write bits are looked at as well: a process with every right (root)
    // still leaves a file alone that is marked read-only.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
        errno = EACCES;
        return "the file is read-only";
    }
    return {};
}

// The folder of `path`, opened for making a file in it, and the name in it;
// -1 (and the reason) when the path has no file name or the folder is
// missing, not a folder or not writable.
int OpenFolderOf(const std::string& path, std::string* name, std::string* error) {
    std::string folder;
    SplitPath(path, &folder, name);
    if (name->empty()) {
        *error = "no file name";
        return -1;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = Reason("folder", errno);
        return -1;
    }
    if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        const int code = errno;
        *error = Reason("folder", code);
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

// Bytes of the name that a temporary name repeats: with the suffix it stays
// within what a folder entry may hold.
constexpr std::size_t kTemporaryNameBytes = 200;

// Creates a file beside `name` that no one else has opened: its name carries
// the process id and a counter, and the creation is exclusive.
int CreateTemporary(int folder, const std::string& name, std::string* temporary) {
    static std::atomic_uint32_t counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(::getpid()), counter.fetch_add(1));
        *temporary = "." + name.substr(0, kTemporaryNameBytes) + suffix;
        // The permissions of a file created in the ordinary way (the umask applies).
        const int fd = ::openat(folder, temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool WriteAllTo(int fd, const void* data, std::size_t bytes) {
    const auto* at = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t written = ::write(fd, at, bytes);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += written;
        bytes -= static_cast<std::size_t>(written);
    }
    return true;
}

bool IsPlainFileToRead(const std::string& path, std::string* refusal) {
    std::string ignored;
    struct stat st {};
    return ReadableKind(path, &st, refusal != nullptr ? refusal : &ignored);
}

int OpenPlainFileToRead(const std::string& path, std::string* refusal) {
    std::string ignored;
    if (refusal == nullptr) refusal = &ignored;
    struct stat named {};
    if (!ReadableKind(path, &named, refusal)) return -1;
    // Not blocking and not following: the name may have changed since it was
    // looked at, into a FIFO or a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        *refusal = code == ELOOP ? "the name is a symbolic link" : Reason("open", code);
        errno = code;
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(fd);
        *refusal = "the name changed while it was opened";
        errno = EINVAL;
        return -1;
    }
    // Reads of a regular file do not wait either way; later ones keep the usual mode.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    refusal->clear();
    return fd;
}

bool IsNewNameOrPlainFile(const std::string& path, std::string* refusal) {
    std::string ignored;
    if (refusal == nullptr) refusal = &ignored;
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        refusal->clear();
        return true;
    }
    int code = 0;
    *refusal = KindRefusal(st.st_mode, &code);
    if (refusal->empty()) return true;
    errno = code;
    return false;
}

bool CheckPlainFileToWrite(const std::string& path, std::string* refusal) {
    std::string ignored;
    if (refusal == nullptr) refusal = &ignored;
    std::string name;
    const int fd = OpenFolderOf(path, &name, refusal);
    if (fd < 0) return false;
    *refusal = TargetRefusal(fd, name);
    ::close(fd);
    return refusal->empty();
}

PlainFileReplacement::~PlainFileReplacement() {
    // What a failure left in errno is the caller's to read.
    const int code = errno;
    Abandon();
    Close();
    if (folder_ >= 0) ::close(folder_);
    errno = code;
}

bool PlainFileReplacement::Create(const std::string& path, std::string* refusal) {
    std::string ignored;
    if (refusal == nullptr) refusal = &ignored;
    if (folder_ >= 0 || fd_ >= 0) {
        *refusal = "a file is made already";
        return false;
    }
    std::string name;
    const int folder = OpenFolderOf(path, &name, refusal);
    if (folder < 0) return false;
    *refusal = TargetRefusal(folder, name);
    if (!refusal->empty()) {
        const int code = errno;
        ::close(folder);
        errno = code;
        return false;
    }
    std::string temporary;
    const int fd = CreateTemporary(folder, name, &temporary);
    if (fd < 0) {
        const int code = errno;
        *refusal = Reason("create", code);
        ::close(folder);
        errno = code;
        return false;
    }
    path_ = path;
    name_ = name;
    temporary_ = temporary;
    folder_ = folder;
    fd_ = fd;
    committed_ = false;
    return true;
}

bool PlainFileReplacement::Commit(std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (committed_) return true;
    if (folder_ < 0 || temporary_.empty()) {
        *error = "no file made";
        return false;
    }
    // The name may have changed meaning while the new file was written.
    *error = TargetRefusal(folder_, name_);
    if (error->empty() && ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        *error = Reason("rename", errno);
    }
    if (!error->empty()) {
        const int code = errno;
        Abandon();
        errno = code;
        return false;
    }
    committed_ = true;
    temporary_.clear();
    return true;
}

void PlainFileReplacement::Abandon() {
    if (committed_ || folder_ < 0 || temporary_.empty()) return;
    ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
}

int PlainFileReplacement::Close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
}

bool WritePlainFile(const std::string& path, const void* data, std::size_t size, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (data == nullptr && size > 0) {
        *error = "no data";
        return false;
    }
    PlainFileReplacement file;
    if (!file.Create(path, error)) return false;
    if (!WriteAllTo(file.Descriptor(), data, size)) {
        *error = Reason("write", errno);
        return false;
    }
    const int closed = file.Close();
    if (closed != 0) {
        *error = Reason("close", closed);
        return false;
    }
    return file.Commit(error);
}

}  // namespace qn::os
