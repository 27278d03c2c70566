// The transport-stream ring on its own, small and at the recorder's size: what
// the reader gets of packets waiting (counts, strides, the wrap at the end),
// the positions it may set, how many packets the ring holds, and, with a
// writer and a reader on two threads, the writer catching the reader: every
// packet arrives once and in order, and a writer waiting for room gives up
// when let go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/graphs/recorder/TsRing.h"

namespace {

using qn::recorder::TsRing;
constexpr size_t kPacket = TsRing::kPacketSize;

// Packet `n`: the sync byte and n in the next four bytes, the rest n's low byte.
std::vector<uint8_t> Packets(uint32_t first, uint32_t count) {
    std::vector<uint8_t> bytes(count * kPacket);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = bytes.data() + i * kPacket;
        const uint32_t n = first + i;
        std::memset(p, static_cast<int>(n & 0xFF), kPacket);
        p[0] = 0x47;
        std::memcpy(p + 1, &n, sizeof n);
    }
    return bytes;
}

uint32_t Number(const uint8_t* packet) {
    uint32_t n = 0;
    std::memcpy(&n, packet + 1, sizeof n);
    return n;
}

void Write(TsRing& ring, uint32_t first, uint32_t count) {
    const std::vector<uint8_t> bytes = Packets(first, count);
    ring.Write(bytes.data(), bytes.size());
}

// Reads `count` packets and moves the read position past them, as the recorder does.
uint32_t Read(TsRing& ring, uint8_t* to, int32_t count, uint32_t stride) {
    uint8_t* next = nullptr;
    const uint32_t n = ring.CopyOut(to, count, stride, &next);
    if (n != 0) {
        EXPECT_TRUE(ring.SetReadPosition(next));
    }
    return n;
}

// Writes and reads back `count` packets in chunks the ring holds.
void Advance(TsRing& ring, uint32_t count, uint8_t* scratch) {
    const uint32_t most = ring.Capacity() - 1;
    for (uint32_t n = 0; n < count;) {
        const uint32_t chunk = std::min(count - n, most);
        Write(ring, n, chunk);
        ASSERT_EQ(Read(ring, scratch, static_cast<int32_t>(chunk), 188), chunk);
        n += chunk;
    }
}

class Ring : public ::testing::TestWithParam<uint32_t> {};

TEST_P(Ring, HandsTheReaderWholePacketsInOrderAcrossTheEnd) {
    TsRing ring(GetParam());
    ASSERT_TRUE(ring.Valid());
    const uint32_t capacity = ring.Capacity();
    std::vector<uint8_t> out(static_cast<size_t>(capacity) * 200);

    EXPECT_EQ(ring.Waiting(), 0u) << "equal positions";
    EXPECT_EQ(Read(ring, out.data(), 10, 188), 0u);
    Write(ring, 0, 100);
    EXPECT_EQ(ring.CopyOut(out.data(), 1, 187, nullptr), 0u) << "a stride below a packet";
    EXPECT_EQ(ring.CopyOut(out.data(), 0, 188, nullptr), 0u);
    EXPECT_EQ(ring.CopyOut(out.data(), -5, 188, nullptr), 0u) << "a negative count copies nothing";
    EXPECT_EQ(ring.CopyOut(nullptr, 1, 188, nullptr), 0u);
    EXPECT_EQ(Read(ring, out.data(), 1000, 188), 100u) << "as many as wait";
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(Number(out.data() + i * kPacket), i);

    // The read position two packets before the end, five waiting: two from the
    // end, three from the start, and the position three packets in.
    const uint32_t upTo = capacity - 2;
    ASSERT_NO_FATAL_FAILURE(Advance(ring, upTo - 100, out.data()));
    ASSERT_EQ(ring.ReadPosition(), ring.End() - 2 * kPacket);
    Write(ring, upTo, 5);
    EXPECT_EQ(ring.Waiting(), 5u);
    ASSERT_EQ(Read(ring, out.data(), 5, 188), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(Number(out.data() + i * kPacket), upTo + i);
    EXPECT_EQ(ring.ReadPosition(), ring.Start() + 3 * kPacket);

    // Stride 200 copies packet by packet, across the end as well.
    ASSERT_NO_FATAL_FAILURE(Advance(ring, capacity - 5, out.data()));
    ASSERT_EQ(ring.ReadPosition(), ring.End() - 2 * kPacket);
    Write(ring, 7000000, 6);
    std::memset(out.data(), 0xEE, out.size());
    ASSERT_EQ(Read(ring, out.data(), 6, 200), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Number(out.data() + i * 200), 7000000 + i);
        EXPECT_EQ(out[i * 200 + kPacket], 0xEE) << "the gaps are left alone";
    }
    EXPECT_EQ(ring.ReadPosition(), ring.Start() + 4 * kPacket);
}

TEST_P(Ring, HoldsOnePacketLessThanItsSizeAndRefusesPositionsOffItsPackets) {
    TsRing ring(GetParam());
    ASSERT_TRUE(ring.Valid());
    const uint32_t capacity = ring.Capacity();
    EXPECT_EQ(ring.Bytes(), capacity * kPacket);
    // Not held: what does not fit is dropped and counted.
    Write(ring, 0, capacity + 1);
    EXPECT_EQ(ring.Waiting(), capacity - 1);
    EXPECT_EQ(ring.DroppedPackets(), 2u);
    std::vector<uint8_t> out(kPacket);
    EXPECT_EQ(Read(ring, out.data(), 1, 188), 1u);
    EXPECT_EQ(Number(out.data()), 0u);

    const uint8_t* read = ring.ReadPosition();
    const uint8_t* start = ring.Start();
    const uint8_t* end = ring.End();
    for (const uint8_t* bad :
         {static_cast<const uint8_t*>(nullptr), start - kPacket, start + 1, start + kPacket + 100, end + kPacket}) {
        EXPECT_FALSE(ring.SetReadPosition(bad));
        EXPECT_EQ(ring.ReadPosition(), read) << "a refused position changes nothing";
    }
    EXPECT_TRUE(ring.SetReadPosition(ring.End()));
    EXPECT_EQ(ring.ReadPosition(), ring.Start()) << "the end stands for the start";
    ring.Reset();
    EXPECT_EQ(ring.Waiting(), 0u);
    EXPECT_EQ(ring.DroppedPackets(), 0u);
    EXPECT_EQ(ring.WritePosition(), ring.Start());
}

INSTANTIATE_TEST_SUITE_P(SmallAndFull, Ring, ::testing::Values(128u, 103680u));

TEST(TsRing, AFilledRingReadsItsWordAndAPacketHalfWrittenStaysBehind) {
    TsRing second(204, 0x1296FF);
    ASSERT_TRUE(second.Valid());
    EXPECT_EQ(second.Bytes(), 38352u);
    const uint8_t word[4] = {0xFF, 0x96, 0x12, 0x00};
    for (size_t i = 0; i < second.Bytes(); i += 4) ASSERT_EQ(std::memcmp(second.Start() + i, word, 4), 0) << i;

    TsRing ring(16);
    const std::vector<uint8_t> bytes = Packets(0, 2);
    ring.Write(bytes.data(), kPacket + 100);
    EXPECT_EQ(ring.Waiting(), 1u);
    ring.Write(bytes.data() + kPacket + 100, kPacket - 100);
    EXPECT_EQ(ring.Waiting(), 2u);
}

// A writer on its own thread puts in packets in pieces that cut across them,
// a reader takes them out with varying counts and strides and pauses now and
// then: the writer waits for it, so every packet comes once and in order.
TEST(TsRingThreads, AWriterThatCatchesTheReaderWaitsAndLosesNothing) {
    TsRing ring(8);
    ring.HoldWriter(true);
    constexpr uint32_t kTotal = 3000;
    std::thread writer([&] {
        const std::vector<uint8_t> bytes = Packets(0, kTotal);
        const size_t pieces[] = {100, 188, 1, 700, 2000, 376};
        size_t at = 0;
        for (size_t i = 0; at < bytes.size(); ++i) {
            const size_t n = std::min(pieces[i % 6], bytes.size() - at);
            ring.Write(bytes.data() + at, n);
            at += n;
        }
    });
    std::vector<uint8_t> out(16 * 200);
    uint32_t expected = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (uint32_t round = 0; expected < kTotal && std::chrono::steady_clock::now() < deadline; ++round) {
        if (round % 50 == 0) qn::os::Sleep(2);
        const uint32_t stride = round % 3 == 0 ? 200 : 188;
        const uint32_t n = Read(ring, out.data(), static_cast<int32_t>(1 + round % 9), stride);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* p = out.data() + i * stride;
            ASSERT_EQ(Number(p), expected) << "packet " << expected;
            ASSERT_EQ(p[kPacket - 1], expected & 0xFF);
            ++expected;
        }
        if (n == 0) std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(expected, kTotal);
    EXPECT_EQ(ring.DroppedPackets(), 0u);
}

TEST(TsRingThreads, AWriterWaitingForRoomGivesUpWhenLetGo) {
    TsRing ring(8);
    ring.HoldWriter(true);
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        Write(ring, 0, 10);
        returned.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ring.Waiting() < 7 && std::chrono::steady_clock::now() < deadline) qn::os::Sleep(1);
    EXPECT_EQ(ring.Waiting(), 7u) << "full";
    EXPECT_FALSE(returned.load()) << "waiting for the reader";
    ring.HoldWriter(false);
    writer.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(ring.DroppedPackets(), 3u);
    EXPECT_EQ(ring.Waiting(), 7u);
}

}  // namespace
