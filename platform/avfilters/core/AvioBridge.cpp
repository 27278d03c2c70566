/*
 * Lets libavformat read a ByteSource or write a ByteSink through C callbacks. Each bridge object
 * hands itself over as the opaque pointer and keeps its own position, since the byte interfaces
 * take explicit offsets: a transfer advances it, a seek just sets it. The object owns the AVIO
 * context and its buffer, so it must outlive whatever uses that context.
 */
#include "platform/avfilters/core/AvioBridge.h"

#include <cerrno>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace qn::av {

namespace {

constexpr int kBufferSize = 64 * 1024;

// The new position for an AVIO seek request; -1 when it is refused.
int64_t SeekTarget(int64_t position, int64_t length, int64_t offset, int whence) {
    int64_t target = -1;
    // AVSEEK_FORCE is a flag that may be combined with the mode, so it is masked off first. With a
    // length of 1000, SEEK_END and offset -100 give 900; an unknown length refuses SEEK_END.
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = position + offset;
            break;
        case SEEK_END:
            target = length < 0 ? -1 : length + offset;
            break;
        default:
            break;
    }
    return target < 0 ? -1 : target;
}

void FreeContext(AVIOContext** context) {
    if (*context != nullptr) {
        // The buffer is freed through the context because libavformat may have replaced the one
        // first allocated, and avio_context_free does not free it.
        av_freep(&(*context)->buffer);
        avio_context_free(context);
    }
}

}  // namespace

std::unique_ptr<SourceIo> SourceIo::Create(std::shared_ptr<ByteSource> source) {
    if (!source) {
        return nullptr;
    }
    std::unique_ptr<SourceIo> io(new SourceIo(std::move(source)));
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) {
        return nullptr;
    }
    const bool seekable = io->source_->Seekable();
    io->context_ = avio_alloc_context(buffer, kBufferSize, 0, io.get(), &SourceIo::Read, nullptr,
                                      seekable ? &SourceIo::Seek : nullptr);
    if (io->context_ == nullptr) {
        // No context took the buffer over, so the destructor would find nothing to free.
        av_free(buffer);
        return nullptr;
    }
    return io;
}

SourceIo::~SourceIo() { FreeContext(&context_); }

int SourceIo::Read(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<SourceIo*>(opaque);
    const int64_t n = self->source_->ReadAt(self->position_, buffer, size);
    if (n == -EAGAIN) {
        return AVERROR(EAGAIN);  // nothing yet: no failure
    }
    if (n < 0) {
        self->failed_ = true;
        return AVERROR(static_cast<int>(-n));
    }
    if (n == 0) {
        // libavformat expects the end of the data as this code, not as a count of 0.
        return AVERROR_EOF;
    }
    self->position_ += n;
    return static_cast<int>(n);
}

int64_t SourceIo::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<SourceIo*>(opaque);
    const int64_t length = self->source_->Length();
    // AVSEEK_SIZE asks for the length and leaves the position alone.
    if (whence & AVSEEK_SIZE) {
        return length < 0 ? AVERROR(ENOSYS) : length;
    }
    const int64_t target = SeekTarget(self->position_, length, offset, whence);
    if (target < 0) {
        return AVERROR(EINVAL);
    }
    self->position_ = target;
    return target;
}

std::unique_ptr<SinkIo> SinkIo::Create(ByteSink* sink) {
    if (sink == nullptr) {
        return nullptr;
    }
    std::unique_ptr<SinkIo> io(new SinkIo(sink));
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) {
        return nullptr;
    }
    io->context_ = avio_alloc_context(buffer, kBufferSize, 1, io.get(), nullptr, &SinkIo::Write, &SinkIo::Seek);
    if (io->context_ == nullptr) {
        av_free(buffer);
        return nullptr;
    }
    return io;
}

SinkIo::~SinkIo() { FreeContext(&context_); }

int SinkIo::Write(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<SinkIo*>(opaque);
    const int rc = self->sink_->WriteAt(self->position_, data, static_cast<size_t>(size));
    if (rc < 0) {
        // Every failure is returned to libavformat, but the first one is kept, as later ones may
        // just follow from it.
        if (self->error_ == 0) {
            self->error_ = rc;
        }
        return AVERROR(-rc);
    }
    // WriteAt reports success as 0 and not as a count, so the whole block counts as written.
    self->position_ += size;
    return size;
}

int64_t SinkIo::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<SinkIo*>(opaque);
    const int64_t size = self->sink_->Size();
    if (whence & AVSEEK_SIZE) {
        return size;
    }
    const int64_t target = SeekTarget(self->position_, size, offset, whence);
    if (target < 0) {
        return AVERROR(EINVAL);
    }
    self->position_ = target;
    return target;
}

}  // namespace qn::av
