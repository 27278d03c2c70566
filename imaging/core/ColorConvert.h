// Row functions of the YUYV <-> BGRA colour conversion (BT.601, studio-range
// luma, 16.16 fixed point). Entries: YuyvToBgra_Vi and BgraToYuyv_Vi in
// ImagePrimitives.h. Row r is read from src + r * srcStep and written to
// dst + r * dstStep; steps may be negative. Callers have checked the
// arguments (non-null, width >= 2, height >= 1).
//
// Variants 0 and 1 compute the exact form for every pixel. Variants 2 to 4
// compute blocks of 16 and 8 pixels in a 16-bit block form within one unit of
// the exact form (SSE2; variant 4's YUYV -> BGRA blocks with SSSE3, same
// results) and the rest of each row (up to three pairs and a lone last pixel)
// in the exact form. With AVX2 (WidePaths.h) variant 4 computes its 16-pixel
// blocks in 256-bit forms with the same results.
#pragma once

#include <cstdint>

namespace qn::imaging {

#define QN_IMAGING_DECLARE_YUYV_ROWS(name)                                                                       \
    void name(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, int32_t height, \
              uint8_t alpha)
#define QN_IMAGING_DECLARE_BGRA_ROWS(name) \
    void name(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width, int32_t height)

QN_IMAGING_DECLARE_YUYV_ROWS(YuyvToBgraRows_V0);
QN_IMAGING_DECLARE_YUYV_ROWS(YuyvToBgraRows_V1);
QN_IMAGING_DECLARE_YUYV_ROWS(YuyvToBgraRows_V2);
QN_IMAGING_DECLARE_YUYV_ROWS(YuyvToBgraRows_V3);
QN_IMAGING_DECLARE_YUYV_ROWS(YuyvToBgraRows_V4);

QN_IMAGING_DECLARE_BGRA_ROWS(BgraToYuyvRows_V0);
QN_IMAGING_DECLARE_BGRA_ROWS(BgraToYuyvRows_V1);
QN_IMAGING_DECLARE_BGRA_ROWS(BgraToYuyvRows_V2);
QN_IMAGING_DECLARE_BGRA_ROWS(BgraToYuyvRows_V3);
QN_IMAGING_DECLARE_BGRA_ROWS(BgraToYuyvRows_V4);

// Variant 4's AVX2 forms of the 16-pixel blocks of one row (need AVX2).
// YUYV -> BGRA converts `blocks` blocks from s (32 bytes each) to d (64
// bytes each); BGRA -> YUYV converts the largest even number of them, two at
// a time, and returns that number.
void YuyvToBgraBlocks_Avx2(const uint8_t* s, uint8_t* d, int32_t blocks, uint8_t alpha);
int32_t BgraToYuyvBlockPairs_Avx2(const uint8_t* s, uint8_t* d, int32_t blocks);

#undef QN_IMAGING_DECLARE_YUYV_ROWS
#undef QN_IMAGING_DECLARE_BGRA_ROWS

}  // namespace qn::imaging
