// The registry file: where it lives, its reading, its replacement under the file
// lock, and the parsed tree this process keeps of it.
//
// Parsing the file is the dear part of a registry call, and class lookups make
// many calls, so the tree last read or written is kept with the file's identity
// (device, inode, size, modification and change times to the nanosecond). A call
// checks the identity with one stat and parses only when it differs. Every writer
// replaces the file with a new inode and a write in place moves its times, so a
// change by any process shows in the identity, but for one case: a write in
// place within the same tick of the file system's clock as the read before it.
// A tree read less than the racy window after the file's last change is
// therefore confirmed by comparing the file's bytes with those it was parsed from.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/com/RegistryStore.h"
#include "platform/os/Os.h"

namespace qn::com::registry {

namespace {

// Wider than any file system's time step (two seconds on the coarsest).
constexpr int kRacyWindowSeconds = 3;
std::atomic<int> racyWindowSeconds{kRacyWindowSeconds};

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && SameTime(a.modified, b.modified) &&
           SameTime(a.changed, b.changed);
}

FileIdentity IdentityOf(const struct stat& s) { return {s.st_dev, s.st_ino, s.st_size, s.st_mtim, s.st_ctim}; }

timespec Now() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// True when the file may change again without its identity showing it: its
// last change is not clearly older than the moment it was read.
bool Racy(const FileIdentity& file, const timespec& readAt) {
    const int64_t latest = std::max(Nanoseconds(file.modified), Nanoseconds(file.changed));
    return latest + int64_t{racyWindowSeconds.load()} * 1000000000 > Nanoseconds(readAt);
}

// Reads the whole file and the identity of what was read; false (with errno)
// on failure.
bool ReadWholeFile(const std::string& path, std::string* text, FileIdentity* identity) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat s {};
    if (::fstat(fd, &s) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return false;
    }
    *identity = IdentityOf(s);
    text->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0) {
            break;
        }
        text->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

const Snapshot& EmptyTree() {
    static const auto* empty = new Snapshot(std::make_shared<const Tree>());
    return *empty;
}

// The tree of the registry file as this process last read or wrote it.
class TreeCache {
public:
    // The tree now in the file at `path`.
    LONG Current(const std::string& path, Snapshot* tree) {
        std::lock_guard<std::mutex> g(lock_);
        struct stat s {};
        if (::stat(path.c_str(), &s) != 0) {
            if (errno == ENOENT) {
                *tree = EmptyTree();
                return ERROR_SUCCESS;
            }
            return ERROR_ACCESS_DENIED;
        }
        if (Holds(path) && SameFile(identity_, IdentityOf(s)) && !Racy(identity_, readAt_)) {
            *tree = tree_;
            return ERROR_SUCCESS;
        }
        const timespec readAt = Now();
        std::string text;
        FileIdentity identity;
        if (!ReadWholeFile(path, &text, &identity)) {
            if (errno == ENOENT) {
                *tree = EmptyTree();
                return ERROR_SUCCESS;
            }
            return ERROR_ACCESS_DENIED;
        }
        if (!Holds(path) || text != text_) {
            auto parsed = std::make_shared<Tree>();
            if (!Tree::Parse(text, parsed.get())) {
                os::LogLine("registry: " + path + " cannot be parsed; it is left as it is and not used");
                return ERROR_REGISTRY_CORRUPT;
            }
            tree_ = std::move(parsed);
            text_ = std::move(text);
            path_ = path;
        }
        identity_ = identity;
        readAt_ = readAt;
        *tree = tree_;
        return ERROR_SUCCESS;
    }

    // This process has just written `text` (the form of `tree`) to `path`;
    // `writtenAt` is a moment before the write.
    void Written(const std::string& path, const FileIdentity& identity, const timespec& writtenAt, std::string text,
                 Snapshot tree) {
        std::lock_guard<std::mutex> g(lock_);
        path_ = path;
        identity_ = identity;
        readAt_ = writtenAt;
        text_ = std::move(text);
        tree_ = std::move(tree);
    }

private:
    bool Holds(const std::string& path) const { return tree_ != nullptr && path_ == path; }

    std::mutex lock_;
    std::string path_;
    FileIdentity identity_;
    timespec readAt_{};
    std::string text_;  // the bytes tree_ was parsed from or written as
    Snapshot tree_;
};

TreeCache& TheCache() {
    static auto* cache = new TreeCache();
    return *cache;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a new file beside the old one and renames it over it, so a reader sees
// either the old file or the new one, never a part; `identity` is the new file's.
LONG Replace(const std::string& path, const std::string& text, FileIdentity* identity) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".new." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return ERROR_WRITE_FAULT;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return ERROR_WRITE_FAULT;
    }
    // After the rename, which moves the change time on some file systems.
    struct stat s {};
    const bool known = ::fstat(fd, &s) == 0;
    ::close(fd);
    *identity = known ? IdentityOf(s) : FileIdentity{};
    return ERROR_SUCCESS;
}

// The file lock: one lock file beside the registry, held for a whole
// read-change-write; it also orders the threads of this process (each opens
// the file anew, and locks of separate opens exclude each other).
class FileLock {
public:
    explicit FileLock(const std::string& registryPath) {
        fd_ = ::open((registryPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace

LONG Read(Snapshot* tree) {
    const std::string path = RegistryFilePath();
    if (path.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    return TheCache().Current(path, tree);
}

LONG Modify(const std::function<LONG(Tree&)>& change) {
    const std::string path = RegistryFilePath();
    if (path.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    os::MakeDirectories(FolderOf(path));
    FileLock lock(path);
    if (!lock.held()) {
        return ERROR_WRITE_FAULT;
    }
    Snapshot current;
    if (const LONG r = TheCache().Current(path, &current); r != ERROR_SUCCESS) {
        return r;
    }
    auto tree = std::make_shared<Tree>(*current);
    if (const LONG r = change(*tree); r != ERROR_SUCCESS) {
        return r;
    }
    if (!tree->changed()) {
        return ERROR_SUCCESS;
    }
    std::string text = tree->Serialise();
    const timespec writtenAt = Now();
    FileIdentity identity;
    if (const LONG r = Replace(path, text, &identity); r != ERROR_SUCCESS) {
        return r;
    }
    tree->MarkSaved();
    TheCache().Written(path, identity, writtenAt, std::move(text), std::move(tree));
    return ERROR_SUCCESS;
}

}  // namespace qn::com::registry

namespace qn::com {

void SetRegistryRecheckWindowForTesting(int seconds) {
    registry::racyWindowSeconds.store(seconds < 0 ? registry::kRacyWindowSeconds : seconds);
}

std::string RegistryFilePath() {
    if (const char* named = std::getenv("QN_COM_REGISTRY"); named != nullptr && named[0] != '\0') {
        return named;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/quarnel/registry";
    }
    const std::string home = registry::HomeFolder();
    if (home.empty()) {
        return {};
    }
    return home + "/.config/quarnel/registry";
}

}  // namespace qn::com
