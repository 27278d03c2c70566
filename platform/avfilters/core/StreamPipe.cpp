/*
 * Hands bytes from one writer to one reader through a growable buffer, with one lock and one
 * condition variable for both sides. Append adds at the back, ReadAt copies from the read position
 * and wakes a writer waiting for room. Unblock, Interrupt, End and Halt change state under the
 * same lock and wake whoever waits.
 */
#include "platform/avfilters/core/StreamPipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qn::av {

int64_t StreamPipe::ReadAt(int64_t offset, void* buffer, int64_t size) {
    if (size <= 0) {
        return 0;
    }
    std::unique_lock<std::mutex> hold(lock_);
    if (offset < consumed_) {
        return -ESPIPE;
    }
    auto held = [&] { return consumed_ + static_cast<int64_t>(bytes_.size() - next_); };
    changed_.wait(hold, [&] { return held() > offset || ended_ || halted_ || interrupted_; });
    // Bytes already buffered are still delivered after End or Interrupt; only Halt withholds them.
    if (halted_) {
        return 0;
    }
    if (offset >= held()) {
        return ended_ ? 0 : -EAGAIN;
    }
    // A read ahead of the position skips the bytes between.
    next_ += static_cast<size_t>(offset - consumed_);
    consumed_ = offset;
    const auto n = static_cast<size_t>(std::min<int64_t>(size, held() - offset));
    std::memcpy(buffer, bytes_.data() + next_, n);
    next_ += n;
    consumed_ += static_cast<int64_t>(n);
    // The read part goes once it is half the buffer, so each byte moves once
    // on average.
    if (next_ >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
    }
    changed_.notify_all();
    return static_cast<int64_t>(n);
}

bool StreamPipe::Append(const uint8_t* data, size_t size, bool wait) {
    std::unique_lock<std::mutex> hold(lock_);
    if (wait) {
        // Comparing with a snapshot lets Unblock release just the appends already waiting; a later
        // one waits again, with no flag to reset.
        const uint64_t unblocks = unblocks_;
        changed_.wait(hold, [&] { return bytes_.size() - next_ < capacity_ || unblocks_ != unblocks || halted_; });
    }
    if (halted_) {
        return false;
    }
    // The whole block goes in once there is any room: with capacity 100 and 99 bytes unread, 50
    // more make 149.
    bytes_.insert(bytes_.end(), data, data + size);
    changed_.notify_all();
    return true;
}

void StreamPipe::Unblock() {
    std::lock_guard<std::mutex> hold(lock_);
    ++unblocks_;
    changed_.notify_all();
}

void StreamPipe::Interrupt() {
    std::lock_guard<std::mutex> hold(lock_);
    interrupted_ = true;
    changed_.notify_all();
}

void StreamPipe::Resume() {
    std::lock_guard<std::mutex> hold(lock_);
    // Clearing this flag can satisfy no wait, so nobody is woken.
    interrupted_ = false;
}

void StreamPipe::End() {
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    changed_.notify_all();
}

void StreamPipe::Halt() {
    std::lock_guard<std::mutex> hold(lock_);
    halted_ = true;
    changed_.notify_all();
}

size_t StreamPipe::Unread() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_.size() - next_;
}

}  // namespace qn::av
