// AVIOContexts over the byte interfaces: libavformat reads a ByteSource and
// writes a ByteSink through them, seeking by offset.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/avfilters/core/ByteSink.h"
#include "platform/avfilters/core/ByteSource.h"

struct AVIOContext;

namespace qn::av {

class SourceIo {
public:
    // Null when FFmpeg cannot allocate the context.
    static std::unique_ptr<SourceIo> Create(std::shared_ptr<ByteSource> source);
    ~SourceIo();
    SourceIo(const SourceIo&) = delete;
    SourceIo& operator=(const SourceIo&) = delete;

    AVIOContext* Context() const { return context_; }
    // True once a read failed with an error (not the end of the data).
    bool Failed() const { return failed_.load(); }

private:
    explicit SourceIo(std::shared_ptr<ByteSource> source) : source_(std::move(source)) {}
    static int Read(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    std::shared_ptr<ByteSource> source_;
    AVIOContext* context_ = nullptr;
    int64_t position_ = 0;
    std::atomic<bool> failed_{false};
};

class SinkIo {
public:
    static std::unique_ptr<SinkIo> Create(ByteSink* sink);
    ~SinkIo();
    SinkIo(const SinkIo&) = delete;
    SinkIo& operator=(const SinkIo&) = delete;

    AVIOContext* Context() const { return context_; }
    // The first write error (a negative errno value), or 0.
    int Error() const { return error_; }

private:
    explicit SinkIo(ByteSink* sink) : sink_(sink) {}
    static int Write(void* opaque, uint8_t* data, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    ByteSink* sink_;
    AVIOContext* context_ = nullptr;
    int64_t position_ = 0;
    int error_ = 0;
};

}  // namespace qn::av
