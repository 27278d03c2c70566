/*
 * Moves a byte stream into a circular buffer and whole packets out of it, with two atomic offsets
 * instead of a lock. Write advances one offset after its bytes are in place; the reader calls
 * CopyOut and then hands the resulting position to SetReadPosition, which frees the space. Both
 * offsets wrap to 0 at the end, and the read offset stays on a packet boundary. One packet's space
 * is kept free, so equal offsets can only mean an empty ring.
 */
#include "sdk/graphs/recorder/TsRing.h"

#include <algorithm>
#include <cstring>

#include "platform/os/Os.h"

namespace qn::recorder {

// The minimum is 2 because one packet's space stays free: a ring of 1 could never accept anything.
TsRing::TsRing(uint32_t packets, uint32_t fill)
    : packets_(std::max<uint32_t>(packets, 2)), bytes_(static_cast<size_t>(packets_) * kPacketSize) {
    start_ = static_cast<uint8_t*>(qn::os::PageAlloc(bytes_));
    if (start_ == nullptr || fill == 0) return;
    // A packet is a whole number of words.
    for (size_t i = 0; i < bytes_; i += sizeof fill) std::memcpy(start_ + i, &fill, sizeof fill);
}

TsRing::~TsRing() {
    if (start_ != nullptr) qn::os::PageFree(start_);
}

// Changes both sides' offsets and the writer's plain dropping_, so neither side may be at work
// meanwhile. The hold flag stays as it was.
void TsRing::Reset() {
    write_.store(0, std::memory_order_release);
    read_.store(0, std::memory_order_release);
    dropped_.store(0, std::memory_order_release);
    dropping_ = 0;
}

size_t TsRing::Write(const uint8_t* data, size_t size) {
    if (start_ == nullptr) return size;
    size_t left = size;
    while (left > 0) {
        // A dropped packet is skipped to its last byte, even across calls and even if room
        // appears, which keeps the stream aligned. If 100 bytes arrive at a full ring, 88 are
        // still to be skipped by the next call.
        if (dropping_ > 0) {
            const size_t n = std::min(dropping_, left);
            dropping_ -= n;
            data += n;
            left -= n;
            continue;
        }
        size_t write = write_.load(std::memory_order_relaxed);
        const size_t used = Used(read_.load(std::memory_order_acquire), write);
        // At most packets - 1 whole packets may wait: a packet is begun only
        // when all of it fits, so the rest of a begun one always does.
        const size_t room = bytes_ - kPacketSize - used;
        if (write % kPacketSize == 0 && room < kPacketSize) {
            // Each poll goes round the loop again, so it sees both a moved read position and a
            // released hold.
            if (hold_.load(std::memory_order_acquire)) {
                qn::os::Sleep(1);
                continue;
            }
            dropped_.fetch_add(1, std::memory_order_acq_rel);
            dropping_ = kPacketSize;
            continue;
        }
        const size_t n = std::min({left, room, bytes_ - write});
        std::memcpy(start_ + write, data, n);
        write += n;
        if (write == bytes_) write = 0;
        // Stored after the copy with release order, so a reader that sees the new offset also sees
        // the bytes.
        write_.store(write, std::memory_order_release);
        data += n;
        left -= n;
    }
    return size;
}

uint32_t TsRing::Waiting() const {
    const size_t read = read_.load(std::memory_order_acquire);
    const size_t write = write_.load(std::memory_order_acquire);
    return static_cast<uint32_t>(Used(read, write) / kPacketSize);
}

bool TsRing::SetReadPosition(const uint8_t* position) {
    if (start_ == nullptr || position == nullptr || position < start_ || position > End()) return false;
    size_t offset = static_cast<size_t>(position - start_);
    if (offset % kPacketSize != 0) return false;
    // write_ never holds bytes_, so an unwrapped read offset would not match it when the ring is
    // empty.
    if (offset == bytes_) offset = 0;
    read_.store(offset, std::memory_order_release);
    return true;
}

uint32_t TsRing::CopyOut(uint8_t* destination, int32_t count, uint32_t stride, uint8_t** next) const {
    if (start_ == nullptr || destination == nullptr || count <= 0 || stride < kPacketSize) return 0;
    const uint32_t packets = std::min(static_cast<uint32_t>(count), Waiting());
    if (packets == 0) return 0;
    size_t read = read_.load(std::memory_order_acquire);
    if (stride == kPacketSize) {
        const size_t total = static_cast<size_t>(packets) * kPacketSize;
        // With 4 packets, a read offset of 564 and 2 packets to copy, 188 bytes come from the end
        // and 188 from the start, and the next offset is 188.
        const size_t first = std::min(total, bytes_ - read);
        std::memcpy(destination, start_ + read, first);
        if (total > first) std::memcpy(destination + first, start_, total - first);
        read = total > first ? total - first : read + total;
    } else {
        for (uint32_t i = 0; i < packets; ++i) {
            std::memcpy(destination + static_cast<size_t>(i) * stride, start_ + read, kPacketSize);
            read += kPacketSize;
            if (read == bytes_) read = 0;
        }
    }
    if (read == bytes_) read = 0;
    if (next != nullptr) *next = start_ + read;
    return packets;
}

}  // namespace qn::recorder
