#include "platform/com/RegistryStore.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/Os.h"

namespace qn::com::registry {

namespace {

std::wstring JoinFolded(const Path& path) {
    std::wstring joined;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) {
            joined.push_back(L'\\');
        }
        joined += Fold(path[i]);
    }
    return joined;
}

bool IsPrefix(const Path& prefix, const Path& path) {
    if (prefix.size() > path.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Fold(prefix[i]) != Fold(path[i])) {
            return false;
        }
    }
    return true;
}

struct Refusals {
    std::mutex lock;
    std::vector<Path> prefixes;
};

Refusals& TheRefusals() {
    static auto* r = new Refusals();
    return *r;
}

bool WritesRefused(const Path& path) {
    Refusals& r = TheRefusals();
    std::lock_guard<std::mutex> g(r.lock);
    for (const Path& prefix : r.prefixes) {
        if (IsPrefix(prefix, path)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::wstring Fold(std::wstring_view name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) {
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return folded;
}

bool IsRoot(const Path& path) { return path.size() == 1; }

void RefuseWrites(const Path& prefix) {
    Refusals& r = TheRefusals();
    std::lock_guard<std::mutex> g(r.lock);
    r.prefixes.push_back(prefix);
}

void ClearRefusals() {
    Refusals& r = TheRefusals();
    std::lock_guard<std::mutex> g(r.lock);
    r.prefixes.clear();
}

// ------------------------------------------------------------------ tree

Tree::Tree() {
    for (const wchar_t* root : {L"HKCR", L"HKCU"}) {
        Key key;
        key.path = {root};
        keys_.emplace(Fold(root), std::move(key));
    }
}

bool Tree::Refused(const Path& path) const { return !loading_ && WritesRefused(path); }

const Key* Tree::Find(const Path& path) const {
    const auto it = keys_.find(JoinFolded(path));
    return it == keys_.end() ? nullptr : &it->second;
}

Key* Tree::FindMutable(const Path& path) {
    const auto it = keys_.find(JoinFolded(path));
    return it == keys_.end() ? nullptr : &it->second;
}

LONG Tree::Create(const Path& path, bool* created) {
    if (path.empty() || Find({path[0]}) == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    bool keyIsNew = false;
    for (std::size_t n = 2; n <= path.size(); ++n) {
        const Path prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n));
        const std::wstring folded = JoinFolded(prefix);
        if (keys_.count(folded) != 0) {
            continue;
        }
        if (Refused(prefix)) {
            return ERROR_ACCESS_DENIED;
        }
        Key key;
        key.path = prefix;
        keys_.emplace(folded, std::move(key));
        changed_ = true;
        keyIsNew = n == path.size();
    }
    if (created != nullptr) {
        *created = keyIsNew;
    }
    return ERROR_SUCCESS;
}

Key* Tree::ForChange(const Path& path, LONG* result) {
    Key* key = FindMutable(path);
    *result = key == nullptr ? ERROR_FILE_NOT_FOUND : Refused(path) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    return *result == ERROR_SUCCESS ? key : nullptr;
}

LONG Tree::SetValue(const Path& path, Value value) {
    LONG result = ERROR_SUCCESS;
    Key* key = ForChange(path, &result);
    if (key == nullptr) {
        return result;
    }
    key->values[Fold(value.name)] = std::move(value);
    changed_ = true;
    return ERROR_SUCCESS;
}

LONG Tree::Delete(const Path& path, bool keepKey) {
    LONG result = ERROR_SUCCESS;
    Key* key = ForChange(path, &result);
    if (key == nullptr) {
        return result;
    }
    key->values.clear();
    const std::wstring below = JoinFolded(path) + L'\\';
    for (auto it = keys_.lower_bound(below); it != keys_.end() && it->first.compare(0, below.size(), below) == 0;) {
        it = keys_.erase(it);
    }
    if (!keepKey && !IsRoot(path)) {
        keys_.erase(JoinFolded(path));
    }
    changed_ = true;
    return ERROR_SUCCESS;
}

std::vector<const Key*> Tree::Children(const Path& path) const {
    std::vector<const Key*> children;
    const std::wstring below = JoinFolded(path) + L'\\';
    for (auto it = keys_.lower_bound(below); it != keys_.end() && it->first.compare(0, below.size(), below) == 0;
         ++it) {
        if (it->first.find(L'\\', below.size()) == std::wstring::npos) {
            children.push_back(&it->second);
        }
    }
    return children;
}

// ------------------------------------------------------------------ the file

namespace {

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

// Reads the whole file; false (with errno) on failure.
bool ReadWholeFile(const std::string& path, std::string* text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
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

LONG ReadFrom(const std::string& path, Tree* tree) {
    std::string text;
    if (!ReadWholeFile(path, &text)) {
        if (errno == ENOENT) {
            *tree = Tree();
            return ERROR_SUCCESS;
        }
        return ERROR_ACCESS_DENIED;
    }
    Tree parsed;
    if (!Tree::Parse(text, &parsed)) {
        os::LogLine("registry: " + path + " cannot be parsed; it is left as it is and not used");
        return ERROR_REGISTRY_CORRUPT;
    }
    *tree = std::move(parsed);
    return ERROR_SUCCESS;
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
// either the old file or the new one, never a part.
LONG Replace(const std::string& path, const std::string& text) {
    static std::atomic<unsigned> counter{0};
    const std::string temp = path + ".new." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return ERROR_WRITE_FAULT;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return ERROR_WRITE_FAULT;
    }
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

LONG Read(Tree* tree) {
    const std::string path = RegistryFilePath();
    if (path.empty()) {
        return ERROR_ACCESS_DENIED;
    }
    return ReadFrom(path, tree);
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
    Tree tree;
    if (const LONG r = ReadFrom(path, &tree); r != ERROR_SUCCESS) {
        return r;
    }
    if (const LONG r = change(tree); r != ERROR_SUCCESS) {
        return r;
    }
    if (!tree.changed()) {
        return ERROR_SUCCESS;
    }
    return Replace(path, tree.Serialise());
}

}  // namespace qn::com::registry

namespace qn::com {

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
