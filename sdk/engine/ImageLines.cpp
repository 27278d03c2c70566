// Row operations: the 1-2-1 line filter, field to frame, weave, row flip, row
// copies and the copy of changed blocks.
#include <cstring>

#include "sdk/base/MemOps.h"
#include "sdk/engine/ImageGroups.h"
#include "sdk/engine/ImageProcess.h"

using namespace qn::engine::groups;

namespace {

// The length goes to Copy128 as a count of 32-bit words, so a 1440-byte row becomes 360. Callers
// first check that bytesPerRow is a multiple of 16, so the division drops nothing.
void CopyRow128(uint8_t* out, const uint8_t* src, int32_t bytesPerRow) {
    CMemOps::Copy128(reinterpret_cast<uint32_t*>(out), reinterpret_cast<const uint32_t*>(src),
                     static_cast<uint32_t>(bytesPerRow / 4));
}

// out = rounded average of p and q, byte by byte.
void AverageRows(uint8_t* out, const uint8_t* p, const uint8_t* q, int32_t bytesPerRow) {
    // Each byte becomes (p + q + 1) >> 1, so 10 and 13 give 12. The loop takes whole 16-byte
    // groups only and would leave a shorter tail unwritten, hence the callers' multiple-of-16
    // check.
    for (int32_t i = 0; i + 16 <= bytesPerRow; i += 16) Store(out + i, _mm_avg_epu8(Load(p + i), Load(q + i)));
}

}  // namespace

uint32_t CImageProcess::FilterLines121(uint8_t* out, const uint8_t* src, int32_t srcPitch, int32_t outPitch,
                                       int32_t bytesPerRow, int32_t height) {
    // At least one row is required because the last-row copy below addresses row height - 1.
    if (out == nullptr || src == nullptr || height < 1) return 0;
    if (!MultipleOf16(srcPitch) || !MultipleOf16(outPitch) || !MultipleOf16(bytesPerRow)) return 0;
    CopyRow128(out, src, bytesPerRow);
    for (int32_t r = 1; r < height - 1; ++r) {
        const uint8_t* above = At(src, r - 1, srcPitch, 0);
        const uint8_t* current = At(src, r, srcPitch, 0);
        const uint8_t* below = At(src, r + 1, srcPitch, 0);
        uint8_t* o = At(out, r, outPitch, 0);
        // Averaging the outer rows first gives the current row half the weight. Both averages
        // round up: 10 and 21 around 30 give 16, then 23, where the exact value is 22.75. The rows
        // above and below are read from src, so filtering in place would feed already filtered
        // rows into the next one.
        for (int32_t i = 0; i + 16 <= bytesPerRow; i += 16)
            Store(o + i, _mm_avg_epu8(_mm_avg_epu8(Load(above + i), Load(below + i)), Load(current + i)));
    }
    CopyRow128(At(out, height - 1, outPitch, 0), At(src, height - 1, srcPitch, 0), bytesPerRow);
    return 1;
}

uint32_t CImageProcess::FieldToFrame(uint8_t* out, const uint8_t* src, int32_t srcPitch, int32_t outPitch,
                                     int32_t field, int32_t bytesPerRow, int32_t height) {
    if (out == nullptr || src == nullptr) return 0;
    if (field != 1 && field != 2) return 0;
    if (!MultipleOf16(srcPitch) || !MultipleOf16(outPitch) || !MultipleOf16(bytesPerRow)) return 0;
    const int32_t parity = field - 1;
    for (int32_t r = 0; r < height; ++r) {
        uint8_t* o = At(out, r, outPitch, 0);
        // The edge tests also keep r - 1 and r + 1 inside the image for the averaging branch. With
        // field 1 and height 6, rows 0, 2 and 4 are field rows and row 5 is copied as an edge.
        if ((r & 1) == parity || r == 0 || r == height - 1) {
            // A field row, or an edge row with no field row beyond it.
            CopyRow128(o, At(src, r, srcPitch, 0), bytesPerRow);
        } else {
            AverageRows(o, At(src, r - 1, srcPitch, 0), At(src, r + 1, srcPitch, 0), bytesPerRow);
        }
    }
    return 1;
}

uint32_t CImageProcess::WeaveFrames(uint8_t* out, const uint8_t* a, const uint8_t* b, int32_t srcPitch,
                                    int32_t outPitch, int32_t bytesPerRow, int32_t lines) {
    if (out == nullptr || a == nullptr || b == nullptr) return 0;
    if (!MultipleOf16(srcPitch) || !MultipleOf16(outPitch) || !MultipleOf16(bytesPerRow)) return 0;
    for (int32_t r = 0; r < lines; ++r)
        CopyRow128(At(out, r, outPitch, 0), At((r & 1) == 0 ? a : b, r, srcPitch, 0), bytesPerRow);
    return 1;
}

uint32_t CImageProcess::FlipYuyvRows(const uint8_t* src, int32_t srcPitch, uint8_t* dst, int32_t dstPitch,
                                     int32_t width, int32_t height) {
    if (src == nullptr || dst == nullptr) return 0;
    // The division rounds down: a width of 20 is 40 bytes, giving 2 groups, and the last 4 pixels
    // of the destination row stay as they were.
    const int32_t groups = width > 0 ? width * 2 / 16 : 0;
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* s = At(src, r, srcPitch, 0);
        // The destination must not overlap the source: with 4 rows, the first pass writes row 3,
        // which the last pass still has to read.
        uint8_t* d = At(dst, height - 1 - r, dstPitch, 0);
        for (int32_t g = 0; g < groups; ++g) Store(d + 16 * g, Load(s + 16 * g));
    }
    return 1;
}

uint32_t CImageProcess::CopyRows32(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, int32_t width,
                                   int32_t height) {
    if (dst == nullptr || src == nullptr) return 0;
    // Returning here keeps a negative width from turning into a huge size_t in the memcpy length.
    if (width <= 0) return 1;
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(At(dst, r, dstPitch, 0), At(src, r, srcPitch, 0), static_cast<size_t>(width) * 4);
    return 1;
}

uint32_t CImageProcess::UpdateChangedBlocks(const uint8_t* current, int32_t bytesPerRow, int32_t height,
                                            uint8_t* previous, uint8_t* out, int32_t mode, int32_t group) {
    if (current == nullptr || previous == nullptr || out == nullptr) return 0;
    // A group of no blocks cannot cut a row.
    if (group < 1) return 0;
    // Rows must divide into whole groups, or the last group would run past the row's end: 4 blocks
    // in groups of 3 would reach 2 blocks too far.
    if (!MultipleOf16(bytesPerRow) || (bytesPerRow / 16) % group != 0 || IsOdd(height)) return 0;
    RowSelection rows;
    if (!SelectRows(mode, height, &rows)) return 0;
    const int32_t groupBytes = group * 16;
    for (int32_t i = 0; i < rows.count; ++i) {
        // All three buffers hold their rows back to back, bytesPerRow apart. Mode 2 with height 6
        // visits rows 1, 3 and 5.
        const size_t row = static_cast<size_t>(rows.first + i * rows.step) * bytesPerRow;
        for (int32_t at = 0; at < bytesPerRow; at += groupBytes) {
            const uint8_t* c = current + row + at;
            uint8_t* p = previous + row + at;
            bool changed = false;
            // The mask is 0xFFFF only when all 16 bytes match, and the scan stops at the first
            // block that differs.
            for (int32_t k = 0; k < groupBytes && !changed; k += 16)
                changed = _mm_movemask_epi8(_mm_cmpeq_epi32(Load(c + k), Load(p + k))) != 0xFFFF;
            // An unchanged group is not written to out, which therefore has to hold the earlier
            // picture already.
            if (!changed) continue;
            // One differing block copies the whole group. Updating previous as well makes the next
            // call compare against what was last delivered.
            for (int32_t k = 0; k < groupBytes; k += 16) {
                const __m128i v = Load(c + k);
                Store(p + k, v);
                Store(out + row + at + k, v);
            }
        }
    }
    return 1;
}
