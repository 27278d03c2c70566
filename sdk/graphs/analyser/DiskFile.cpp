// The analyser's file on disk: positional reads on a file opened read-only
// (other programs may go on writing it), small reads served from a
// read-ahead buffer, and the analyser's constructors by path.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/os/Os.h"
#include "platform/os/PlainFiles.h"
#include "sdk/graphs/analyser/AnalyserFile.h"
#include "sdk/graphs/analyser/MpegStreamAnalyser.h"

namespace {

class DiskAnalyserFile final : public IAnalyserFile {
public:
    explicit DiskAnalyserFile(std::string path) : path_(std::move(path)) {}
    ~DiskAnalyserFile() override { Close(); }

    bool Open() override {
        if (fd_ >= 0) {
            return true;
        }
        // Regular files only: a folder or a device has no length to go by,
        // the open itself must not wait (on a pipe without a writer), and a
        // link is not followed.
        const int fd = qn::os::OpenPlainFileToRead(path_, nullptr);
        if (fd < 0) {
            return false;
        }
        fd_ = fd;
        cacheBytes_ = 0;
        return true;
    }

    uint64_t Length() override {
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) {
            return 0;
        }
        return static_cast<uint64_t>(st.st_size);
    }

    size_t Read(uint64_t position, void* destination, size_t count) override {
        if (fd_ < 0 || destination == nullptr || count == 0) {
            return 0;
        }
        if (count >= kDirectFrom) {
            return ReadFully(position, destination, count);
        }
        if (!Cached(position, count)) {
            if (!cache_) {
                cache_.reset(new (std::nothrow) uint8_t[kCacheBytes]);
                if (!cache_) {
                    return ReadFully(position, destination, count);
                }
            }
            cacheStart_ = position;
            cacheBytes_ = ReadFully(position, cache_.get(), kCacheBytes);
        }
        if (position - cacheStart_ >= cacheBytes_) {
            return 0;
        }
        const size_t n = std::min<size_t>(count, cacheBytes_ - (position - cacheStart_));
        std::memcpy(destination, cache_.get() + (position - cacheStart_), n);
        return n;
    }

    void Close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        cacheBytes_ = 0;
    }

private:
    static constexpr size_t kCacheBytes = 1024 * 1024;
    static constexpr size_t kDirectFrom = 64 * 1024;  // larger reads go straight to the file

    bool Cached(uint64_t position, size_t count) const {
        return cacheBytes_ > 0 && position >= cacheStart_ && position - cacheStart_ + count <= cacheBytes_;
    }

    size_t ReadFully(uint64_t position, void* destination, size_t count) {
        auto* out = static_cast<uint8_t*>(destination);
        size_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(position + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        return done;
    }

    std::string path_;
    int fd_ = -1;
    std::unique_ptr<uint8_t[]> cache_;
    uint64_t cacheStart_ = 0;
    size_t cacheBytes_ = 0;
};

}  // namespace

std::unique_ptr<IAnalyserFile> MakeDiskAnalyserFile(std::string utf8Path) {
    return std::make_unique<DiskAnalyserFile>(std::move(utf8Path));
}

CMpegStreamAnalyser::CMpegStreamAnalyser(std::string_view utf8Path)
    : m_ownedFile(MakeDiskAnalyserFile(std::string(utf8Path))), m_file(m_ownedFile.get()), m_path(utf8Path) {}

CMpegStreamAnalyser::CMpegStreamAnalyser(std::wstring_view path)
    : CMpegStreamAnalyser(std::string_view(qn::os::WideToUtf8(path))) {}
