// Band sums of variants 0 and 1, added into the accumulator row one element
// at a time (variant 1 gives the same sums as variant 0 for every layout,
// type and alignment).
#include "imaging/rowloops/SupersampleSumRows.h"

namespace qn::imaging {

namespace {

// The row number is 64-bit so that r * step is formed in 64 bits: row 70000 at step 40000 lies
// 2,800,000,000 bytes on, past the int32_t range. A negative step walks towards lower addresses.
inline const uint8_t* RowAt(const void* src, int64_t r, int32_t step) {
    return static_cast<const uint8_t*>(src) + r * step;
}

// Adds channels 0 .. channels-1 of `width` pixels of `pitch` elements.
template <typename E, typename A>
inline void AddBand(const E* src, int32_t step, int32_t width, int32_t rows, A* acc, int32_t pitch, int32_t channels) {
    if (width < 1 || rows < 1) return;
    // Rows stay the outer loop because float sums depend on the order of addition: each entry
    // takes row 0 first, then row 1, with one rounding per row.
    for (int32_t r = 0; r < rows; ++r) {
        const E* row = reinterpret_cast<const E*>(RowAt(src, r, step));
        for (int64_t i = 0; i < width; ++i) {
            for (int32_t c = 0; c < channels; ++c) {
                // One index serves both source and accumulator, so they share a layout. With pitch
                // 4 and 3 channels, pixel 2 touches entries 8, 9 and 10 and skips 11.
                const int64_t k = i * pitch + c;
                // Starting from zero, a uint32_t entry holds 65537 rows of 65535 before it wraps
                // (65537 * 65535 = 2^32 - 1).
                acc[k] = static_cast<A>(acc[k] + static_cast<A>(row[k]));
            }
        }
    }
}

}  // namespace

#define QN_SUMROWS_BODY(name, E, A, pitch)                                       \
    void name(const E* src, int32_t step, int32_t width, int32_t rows, A* acc) { \
        AddBand<E, A>(src, step, width, rows, acc, pitch, pitch);                \
    }
// Channels are fixed at 3 while the caller's stride goes through as the pitch, unaltered.
#define QN_SUMROWS3_BODY(name, E, A)                                                                  \
    void name(const E* src, int32_t step, int32_t width, int32_t rows, A* acc, int32_t pixelStride) { \
        AddBand<E, A>(src, step, width, rows, acc, pixelStride, 3);                                   \
    }

// Both variants expand to the same AddBand instantiation, so a change there alters them together.
QN_SUMROWS_BODY(SupersampleSumRowsC4U8_V0, uint8_t, uint32_t, 4)
QN_SUMROWS_BODY(SupersampleSumRowsC4U8_V1, uint8_t, uint32_t, 4)
QN_SUMROWS3_BODY(SupersampleSumRowsC3U8_V01, uint8_t, uint32_t)
QN_SUMROWS_BODY(SupersampleSumRowsC1U8_V0, uint8_t, uint32_t, 1)
QN_SUMROWS_BODY(SupersampleSumRowsC1U8_V1, uint8_t, uint32_t, 1)
QN_SUMROWS_BODY(SupersampleSumRowsC4U16_V0, uint16_t, uint32_t, 4)
QN_SUMROWS_BODY(SupersampleSumRowsC4U16_V1, uint16_t, uint32_t, 4)
QN_SUMROWS3_BODY(SupersampleSumRowsC3U16_V01, uint16_t, uint32_t)
QN_SUMROWS_BODY(SupersampleSumRowsC1U16_V0, uint16_t, uint32_t, 1)
QN_SUMROWS_BODY(SupersampleSumRowsC1U16_V1, uint16_t, uint32_t, 1)
QN_SUMROWS_BODY(SupersampleSumRowsC4F32_V0, float, float, 4)
QN_SUMROWS_BODY(SupersampleSumRowsC4F32_V1, float, float, 4)
QN_SUMROWS3_BODY(SupersampleSumRowsC3F32_V0, float, float)
QN_SUMROWS3_BODY(SupersampleSumRowsC3F32_V1, float, float)
QN_SUMROWS_BODY(SupersampleSumRowsC1F32_V0, float, float, 1)
QN_SUMROWS_BODY(SupersampleSumRowsC1F32_V1, float, float, 1)

#undef QN_SUMROWS3_BODY
#undef QN_SUMROWS_BODY

}  // namespace qn::imaging
