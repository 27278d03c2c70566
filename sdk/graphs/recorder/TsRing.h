// A ring of 188-byte transport-stream packets in memory: one writer (the
// multiplexer, through the memory output's I/O callback) puts bytes in at the
// write position, one reader copies whole packets out from the read
// position. Only whole packets are handed to the reader; a packet the writer
// is still in the middle of stays behind.
//
// The writer never passes the reader: at most Capacity() - 1 packets wait (the
// write position meeting the read position means empty). While the ring holds
// its writer (HoldWriter(true), while the encoder thread runs) a write waits
// for room in 1 ms polls; otherwise the packets that do not fit are dropped and
// counted (DroppedPackets), so that a write after a stop never blocks.
//
// The memory comes from fresh anonymous pages, which read as zero, so a large
// ring costs no memory until it is written; a fill word other than zero is
// written into every word at the start.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qn::recorder {

class TsRing {
public:
    static constexpr uint32_t kPacketSize = 188;

    // A ring of `packets` packets (at least 2) filled with the 32-bit word
    // `fill` (in memory order). Valid() is false when the pages were not given.
    explicit TsRing(uint32_t packets, uint32_t fill = 0);
    ~TsRing();
    TsRing(const TsRing&) = delete;
    TsRing& operator=(const TsRing&) = delete;

    bool Valid() const { return start_ != nullptr; }
    uint32_t Capacity() const { return packets_; }
    size_t Bytes() const { return bytes_; }
    uint8_t* Start() const { return start_; }
    uint8_t* End() const { return start_ + bytes_; }

    // Empties the ring: write and read positions at the start, nothing dropped.
    void Reset();

    // ---- the writer's side
    // Appends bytes as they come (any split of the packets). Returns the bytes
    // taken, dropped ones included: always `size`.
    size_t Write(const uint8_t* data, size_t size);
    // While held, a write waits for room; released, it drops what does not fit
    // (and a waiting write gives up at once).
    void HoldWriter(bool hold) { hold_.store(hold, std::memory_order_release); }
    uint32_t DroppedPackets() const { return dropped_.load(std::memory_order_acquire); }
    // Where the next byte goes.
    uint8_t* WritePosition() const { return start_ + write_.load(std::memory_order_acquire); }

    // ---- the reader's side
    // Whole packets waiting between the read and the write position.
    uint32_t Waiting() const;
    uint8_t* ReadPosition() const { return start_ + read_.load(std::memory_order_acquire); }
    // Moves the read position: false for a null position, one outside the
    // ring or one off a packet boundary. The end stands for the start.
    bool SetReadPosition(const uint8_t* position);
    // Copies min(count, Waiting()) packets to `destination`, `stride` bytes
    // apart (one or two block copies when the stride is a packet), starting
    // at the read position, without moving it; sets *next to where the read
    // position goes after them. The number copied; 0 for a count of 0 or
    // less, a null destination or a stride below a packet.
    uint32_t CopyOut(uint8_t* destination, int32_t count, uint32_t stride, uint8_t** next) const;

private:
    // Bytes between the read and the write position.
    size_t Used(size_t read, size_t write) const { return write >= read ? write - read : bytes_ - read + write; }

    uint32_t packets_;
    size_t bytes_;
    uint8_t* start_ = nullptr;
    // Offsets from the start. The writer alone moves write_, the reader read_.
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
    std::atomic<bool> hold_{false};
    std::atomic<uint32_t> dropped_{0};
    // Bytes of the packet being dropped still to come (the writer's own).
    size_t dropping_ = 0;
};

}  // namespace qn::recorder
