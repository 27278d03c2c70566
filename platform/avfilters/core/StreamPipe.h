// A stream that arrives while it is read: the transport stream a source
// pushes into the demultiplexer's input. One writer appends what arrives; one
// reader reads it once, in order (libavformat, through an AVIOContext that
// never seeks). What has been read is let go, so the pipe holds at most about
// its capacity: a writer waits while that much is unread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/avfilters/core/ByteSource.h"

namespace qn::av {

class StreamPipe final : public ByteSource {
public:
    explicit StreamPipe(size_t capacity) : capacity_(capacity) {}

    int64_t Length() override { return -1; }
    bool Seekable() const override { return false; }
    // Reads at the reader's position, waiting for bytes: the count read; 0
    // at the end of the stream or once halted; -EAGAIN while interrupted with
    // nothing to read; -ESPIPE for an offset before the bytes still held (a
    // position already read past).
    int64_t ReadAt(int64_t offset, void* buffer, int64_t size) override;

    // Appends the bytes; with `wait`, first waits while `capacity` bytes are
    // unread, until the reader makes room, Unblock is called or the pipe is
    // halted. False when halted (the bytes are dropped).
    bool Append(const uint8_t* data, size_t size, bool wait);
    // Lets an append that waits for room go on at once (the filter stops or
    // flushes: nothing may wait on the reader then).
    void Unblock();
    // Until Resume, a read that finds nothing gives -EAGAIN at once instead
    // of waiting (the reader is to stop; libavformat reads again later).
    void Interrupt();
    void Resume();
    // No more bytes come: reads past the last give 0.
    void End();
    // For good: reads give 0 and appends drop their bytes.
    void Halt();

    // Bytes appended and not read yet.
    size_t Unread() const;

private:
    const size_t capacity_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<uint8_t> bytes_;
    size_t next_ = 0;       // index in bytes_ of the reader's position
    int64_t consumed_ = 0;  // stream offset of bytes_[next_]
    uint64_t unblocks_ = 0;
    bool interrupted_ = false;
    bool ended_ = false;
    bool halted_ = false;
};

}  // namespace qn::av
