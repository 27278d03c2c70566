/*
 * Checks the aligned allocators, the zero fill and the 32-bit element copy, and the cache size
 * query, each against observed effects rather than internals. Allocation tests watch the
 * underlying allocator through AllocatorSpy. Fill and copy tests call the variant tables directly
 * and place their buffers at chosen residues between guard bytes, so both a wrong byte and a write
 * outside the range show up. Tests that depend on the processor build a FakeCpuid and keep it
 * installed with a CpuidScope while the functions run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "imaging/core/WorkMemory.h"
#include "tests/imaging/core/FakeCpuid.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"

namespace qn::imaging {
namespace {

using namespace testing;

// ---------------------------------------------------------------- aligned allocation

struct Allocator {
    const char* name;
    // Takes an element count, not a byte count; the bytes asked for are the count times width.
    void* (*fn)(int32_t);
    int width;
};
const Allocator kAllocators[] = {
    {"AllocAligned8", AllocAligned8, 1},
    {"AllocAligned16", AllocAligned16, 2},
    {"AllocAligned32", AllocAligned32, 4},
    {"AllocAligned8Prefetch", AllocAligned8Prefetch, 1},
    {"AllocAligned16Prefetch", AllocAligned16Prefetch, 2},
    {"AllocAligned32Prefetch", AllocAligned32Prefetch, 4},
};

TEST(ImagingWorkMemory, CountsBelowOneGiveNullWithoutAllocating) {
    AllocatorSpy spy;
    for (const Allocator& a : kAllocators) {
        SCOPED_TRACE(a.name);
        // INT32_MIN is included because it cannot be negated in 32 bits, so a check built on the
        // absolute value would let it through.
        for (int32_t n : {0, -1, -5, INT32_MIN}) EXPECT_EQ(a.fn(n), nullptr);
    }
    EXPECT_EQ(spy.allocations(), 0);
    // Releasing null must not reach the underlying release function either, hence the empty list
    // below.
    FreeAligned(nullptr);
    EXPECT_TRUE(spy.releasedBlocks().empty());
}

// Blocks are 32-byte aligned, keep the whole block address below the aligned
// pointer (at least 8 bytes of head) and hand that address back on release.
TEST(ImagingWorkMemory, BlocksAreAlignedAndReleasedByTheirStart) {
    AllocatorSpy spy;
    for (const Allocator& a : kAllocators) {
        for (int32_t n : {1, 3, 7, 31, 32, 33, 100, 4097}) {
            SCOPED_TRACE(::testing::Message() << a.name << " n " << n);
            // Starts the records afresh for each count, so that index 0 below is the block of this
            // very call.
            spy.Reset();
            auto* r = static_cast<uint8_t*>(a.fn(n));
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(spy.allocatedBlocks().size(), 1u);
            auto* block = static_cast<uint8_t*>(spy.allocatedBlocks()[0]);
            const size_t requested = spy.requestedBytes()[0];
            EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 32, 0u);
            // The gap must have room for one pointer, since the release has only the aligned
            // address from which to find the block.
            EXPECT_GE(r, block + sizeof(void*));
            // Alignment moves the result forward inside the block, and the elements must still end
            // within it.
            EXPECT_LE(r + size_t(n) * a.width, block + requested);
            // For 33 elements of width 4 the request is 132 bytes plus kAlignedBlockOverhead. The
            // overhead is the same for each count and has to cover both the stored address and the
            // largest alignment shift.
            EXPECT_EQ(requested, size_t(n) * a.width + kAlignedBlockOverhead);
            std::memset(r, 0x5A, size_t(n) * a.width);  // the whole range is usable
            FreeAligned(r);
            ASSERT_EQ(spy.releasedBlocks().size(), 1u);
            EXPECT_EQ(spy.releasedBlocks()[0], block);
        }
    }
    EXPECT_EQ(spy.outstanding(), 0);
}

TEST(ImagingWorkMemory, AllocationFailureAndSizeLimitsGiveNull) {
    AllocatorSpy spy;
    // Every allocation from the first one on fails, and the allocators have to pass that on as
    // null.
    spy.FailFrom(0);
    for (const Allocator& a : kAllocators) EXPECT_EQ(a.fn(64), nullptr) << a.name;
    // One attempt for each of the six table entries: failed requests are counted too, and none is
    // retried.
    EXPECT_EQ(spy.allocations(), 6);
    spy.FailNever();
    // Clears the six attempts, so that the final count of zero speaks for the size limit calls
    // alone.
    spy.Reset();
    // Sizes are computed in 64 bits: element counts whose bytes exceed the
    // 32-bit limit fail without reaching the allocator.
    EXPECT_EQ(AllocAligned16(INT32_MAX / 2 + 1), nullptr);
    // 536870912 elements of 4 bytes are 2147483648 bytes, one more than INT32_MAX. The line above
    // reaches the same total with 2-byte elements.
    EXPECT_EQ(AllocAligned32(INT32_MAX / 4 + 1), nullptr);
    // The product is 8589934588 bytes; cut to 32 bits it would read as -4, which is why the width
    // of the computation matters.
    EXPECT_EQ(AllocAligned32(INT32_MAX), nullptr);
    EXPECT_EQ(AllocAligned32Prefetch(INT32_MAX), nullptr);
    EXPECT_EQ(spy.allocations(), 0);
}

// ---------------------------------------------------------------- fill and copy: statuses

TEST(ImagingFillCopy, StatusOrderAndNothingWrittenOnFailure) {
    std::vector<uint8_t> buf(64, 0x33), src(64, 0x44);
    // Goes through all variants, not just the runnable ones; each call in this loop is expected to
    // end in an error status.
    for (int v = 0; v < kVariantCount; ++v) {
        SCOPED_TRACE(::testing::Message() << "variant " << v);
        // Both arguments are bad here, which fixes the order: the pointer is reported before the
        // size.
        EXPECT_EQ(kZeroBytesVariants[v](nullptr, 0), kStatusNullPointer);
        EXPECT_EQ(kZeroBytesVariants[v](nullptr, 16), kStatusNullPointer);
        EXPECT_EQ(kZeroBytesVariants[v](buf.data(), 0), kStatusBadSize);
        EXPECT_EQ(kZeroBytesVariants[v](buf.data(), -3), kStatusBadSize);
        EXPECT_EQ(kCopyU32Variants[v](src.data(), nullptr, 0), kStatusNullPointer);
        EXPECT_EQ(kCopyU32Variants[v](nullptr, buf.data(), 4), kStatusNullPointer);
        EXPECT_EQ(kCopyU32Variants[v](src.data(), buf.data(), 0), kStatusBadSize);
        // 4n bytes beyond a signed 32-bit count are refused.
        EXPECT_EQ(kCopyU32Variants[v](src.data(), buf.data(), INT32_MAX / 4 + 1), kStatusBadSize);
        // Compared after all the rejected calls of the variant, so a write by one of them, even of
        // a few bytes, is caught.
        EXPECT_EQ(buf, std::vector<uint8_t>(64, 0x33));
    }
}

// ---------------------------------------------------------------- fill and copy: bytes

constexpr size_t kMargin = 64;

// Buffers whose start has a chosen residue modulo 16 (within a 64-aligned
// allocation), with kMargin guard bytes on both sides.
struct Placed {
    std::vector<uint8_t> storage;
    // Points into storage, so a member-wise copy of this object would still refer to the buffer of
    // the original.
    uint8_t* p;
    size_t n;
    // At most 64 + 63 + 15 = 142 bytes lie before p: the margin, the alignment shift and the
    // residue. Of the 256 extra bytes at least 114 are then left behind the range, so both sides
    // keep a full margin.
    Placed(size_t bytes, int residue, uint8_t fill) : storage(bytes + 2 * kMargin + 128, fill), n(bytes) {
        uint8_t* base = storage.data() + kMargin;
        // Rounds up to a multiple of 64. An address with remainder 10 moves by 54; with remainder
        // 0 the outer modulo turns the shift of 64 into 0.
        base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
        p = base + residue;
    }
    // Looks at every byte of storage outside p to p + n, including the alignment slack, so stray
    // writes are found beyond the nominal margin as well.
    bool Around(uint8_t value) const {
        for (const uint8_t* q = storage.data(); q < p; ++q)
            if (*q != value) return false;
        for (const uint8_t* q = p + n; q < storage.data() + storage.size(); ++q)
            if (*q != value) return false;
        return true;
    }
};

std::vector<int> RunnableOrSkip() { return RunnableVariants(); }

TEST(ImagingFillCopy, ZeroFillClearsExactlyTheRange) {
    // Lengths just below, at and just above 16, 32, 64, 128 and 20480 exercise the head, block and
    // tail handling on both sides of such sizes.
    const int counts[] = {1,  2,  3,  4,   5,   7,   8,   9,    15,   16,   17,    31,    32,    33,
                          63, 64, 65, 100, 127, 128, 129, 1000, 4095, 4096, 20479, 20480, 20481, 70000};
    for (int v : RunnableOrSkip()) {
        for (int n : counts) {
            for (int residue = 0; residue < 16; ++residue) {
                Placed b(n, residue, 0xC3);
                ASSERT_EQ(kZeroBytesVariants[v](b.p, n), kStatusOk);
                // Gathered into one flag, so that the assertion runs once per buffer and not once
                // per byte.
                bool zero = true;
                for (int i = 0; i < n; ++i) zero &= b.p[i] == 0;
                ASSERT_TRUE(zero) << "variant " << v << " n " << n << " residue " << residue;
                ASSERT_TRUE(b.Around(0xC3)) << "variant " << v << " n " << n << " residue " << residue;
            }
        }
    }
}

// Every element count of the table with every pair of source and destination
// residues modulo 16 (a subset of residues for the long counts): the
// destination equals the source and nothing around it changes.
TEST(ImagingFillCopy, CopyGivesTheSourceBytesForEveryAlignment) {
    // Counts are elements of 4 bytes: 700 here means a copy of 2800 bytes.
    const int counts[] = {1,  2,  3,  4,  5,   7,   8,   9,   15,  16,  17,  19,  20, 21,
                          31, 32, 33, 64, 100, 127, 128, 129, 255, 511, 512, 513, 700};
    const int longCounts[] = {1023, 2047, 2048, 2049, 4095, 4096, 4097, 5000, 12000, 40000};
    const int someResidues[] = {0, 1, 4, 7, 8, 12, 15};
    for (int v : RunnableOrSkip()) {
        // A fatal assertion inside the lambda leaves only the lambda, so the remaining
        // combinations still run after a failure.
        auto run = [&](int n, int sr, int dr) {
            Placed s(size_t(n) * 4, sr, 0);
            // The seed changes with the count and the source residue, so data left from another
            // combination would not match.
            FillPattern(s.p, s.n, n * 131 + sr);
            Placed d(size_t(n) * 4, dr, 0x96);
            ASSERT_EQ(kCopyU32Variants[v](s.p, d.p, n), kStatusOk);
            ASSERT_EQ(std::memcmp(s.p, d.p, s.n), 0) << "variant " << v << " n " << n << " src " << sr << " dst " << dr;
            ASSERT_TRUE(d.Around(0x96)) << "variant " << v << " n " << n << " src " << sr << " dst " << dr;
        };
        for (int n : counts)
            for (int sr = 0; sr < 16; ++sr)
                for (int dr = 0; dr < 16; ++dr) run(n, sr, dr);
        for (int n : longCounts)
            for (int sr : someResidues)
                for (int dr : someResidues) run(n, sr, dr);
    }
}

// Copies whose source and destination sit at chosen offsets within a page
// (the direction choice of variants 3 and 4 depends on their difference).
TEST(ImagingFillCopy, CopyAcrossPageOffsets) {
    // Positive values shift the source and negative ones the destination. Modulo 4096, -3936 gives
    // the same source minus destination difference as 160, and -4080 the same as 16, but with the
    // other buffer off the page start.
    const int deltas[] = {0, 16, 160, 176, 512, 2048, 4080, -16, -160, -3936, -3952, -4080};
    for (int v : RunnableOrSkip()) {
        for (int delta : deltas) {
            for (int n : {128, 600, 1500}) {
                std::vector<uint8_t> sbuf(3 * 4096 + 64 * 1024), dbuf(3 * 4096 + 64 * 1024, 0x5E);
                // Rounds up to a page start and leaves an address already on one unchanged. The
                // further 4096 bytes added below guarantee that d[-1] is inside the buffer.
                auto page = [](uint8_t* p) { return p + (4096 - reinterpret_cast<uintptr_t>(p) % 4096) % 4096; };
                uint8_t* s = page(sbuf.data()) + 4096 + (delta > 0 ? delta : 0);
                uint8_t* d = page(dbuf.data()) + 4096 + (delta < 0 ? -delta : 0);
                FillPattern(s, size_t(n) * 4, n + delta);
                ASSERT_EQ(kCopyU32Variants[v](s, d, n), kStatusOk);
                ASSERT_EQ(std::memcmp(s, d, size_t(n) * 4), 0) << "variant " << v << " delta " << delta << " n " << n;
                // Only the byte directly on each side of the destination is checked here; Placed
                // is not used because the offsets are relative to a page.
                ASSERT_EQ(d[-1], 0x5E);
                ASSERT_EQ(d[n * 4], 0x5E);
            }
        }
    }
}

// ---------------------------------------------------------------- cache size and streaming

FakeCpuid IntelWithDescriptors(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    FakeCpuid f;
    // Leaf 2 must lie within the highest basic leaf announced here, which is 4.
    f.SetVendor("GenuineIntel", 4);
    f.Leaf(2) = CpuidRegs{eax, ebx, ecx, edx};
    return f;
}

TEST(ImagingFillCopy, CacheSizeFromDescriptors) {
    struct Case {
        const char* name;
        FakeCpuid cpu;
        int64_t size;
    };
    FakeCpuid amd = IntelWithDescriptors(0x004D4301);
    // Overwrites leaf 0 only. The leaf 2 registers stay as they were, so the expected size of 0
    // can come from nothing but the vendor.
    amd.SetVendor("AuthenticAMD", 4);
    // Rows that expect a size have 01 in the low byte of EAX. The row with 02 there expects 0
    // although it carries the same 4D byte as the 16 MiB row.
    const Case cases[] = {
        {"16 MiB listed first", IntelWithDescriptors(0x00434D01), 16 << 20},
        {"512 KiB", IntelWithDescriptors(0x00004301), 512 << 10},
        {"12 MiB in EDX", IntelWithDescriptors(0x00000001, 0, 0, 0x0000004C), 12 << 20},
        {"6 MiB before 4 MiB", IntelWithDescriptors(0x00000001, 0x0049004A), 6 << 20},
        {"register with bit 31 ignored", IntelWithDescriptors(0x00004301, 0x8000004D), 512 << 10},
        {"descriptor in the top byte of EAX", IntelWithDescriptors(0x43000001), 512 << 10},
        {"unexpected count", IntelWithDescriptors(0x00004D02), 0},
        {"unknown descriptors", IntelWithDescriptors(0x00302C01), 0},
        {"other vendor", amd, 0},
    };
    for (const Case& c : cases) {
        // Ends with each pass, so one fake is removed before the next is installed.
        CpuidScope scope(c.cpu);
        EXPECT_EQ(QueryLargestCacheSize(), c.size) << c.name;
    }
}

// With a (synthetic) Intel cache of 512 KiB, counts past the large-size
// thresholds take the streaming paths; the bytes are the same as cached.
TEST(ImagingFillCopy, StreamingPathsGiveTheSameBytes) {
    const FakeCpuid intel = IntelWithDescriptors(0x00004301);
    // Same descriptors under another vendor, for which the cache size query is expected to give 0,
    // so the copies also run without a known size.
    const FakeCpuid amd = [] {
        FakeCpuid f = IntelWithDescriptors(0x00004301);
        f.SetVendor("AuthenticAMD", 4);
        return f;
    }();
    for (const FakeCpuid* cpu : {&intel, &amd}) {
        CpuidScope scope(*cpu);
        for (int v : RunnableOrSkip()) {
            // Four bytes each: 70000 elements are 280000 bytes, below the 512 KiB cache, 140000
            // are 560000, above it, and 270000 are 1080000, just over 1 MiB.
            for (int n : {70000, 140000, 270000, 300003}) {  // elements: past each variant's threshold
                // Residue 4 keeps the source on an element boundary while 9 does not; likewise 0
                // and 3 for the destination.
                for (int sr : {0, 4, 9}) {
                    for (int dr : {0, 3}) {
                        Placed s(size_t(n) * 4, sr, 0);
                        FillPattern(s.p, s.n, n + sr);
                        Placed d(size_t(n) * 4, dr, 0x69);
                        ASSERT_EQ(kCopyU32Variants[v](s.p, d.p, n), kStatusOk);
                        ASSERT_EQ(std::memcmp(s.p, d.p, s.n), 0) << "variant " << v << " n " << n;
                        ASSERT_TRUE(d.Around(0x69));
                    }
                }
            }
            // The fill counts bytes, so 524289 is one more than 512 KiB.
            for (int n : {524289, 600001}) {
                for (int residue : {0, 5}) {
                    Placed b(n, residue, 0x77);
                    ASSERT_EQ(kZeroBytesVariants[v](b.p, n), kStatusOk);
                    bool zero = true;
                    for (int i = 0; i < n; ++i) zero &= b.p[i] == 0;
                    ASSERT_TRUE(zero) << "variant " << v << " n " << n;
                    ASSERT_TRUE(b.Around(0x77));
                }
            }
        }
    }
}

}  // namespace
}  // namespace qn::imaging
