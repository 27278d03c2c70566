// Linear row passes of the packed YUV 4:2:2 resize, scalar form (variants 0
// and 1): unsigned 32-bit arithmetic, the low 16 or 8 bits stored.
#include "imaging/rowloops/YuyvRowPasses.h"

namespace qn::imaging {

void YuyvLinearRowX_V01(const uint8_t* src, int32_t n, const uint32_t* lumaOffsets, const uint32_t* chromaOffsets,
                        const uint16_t* lumaWeights, const uint16_t* chromaWeights, uint16_t* luma, uint16_t* u,
                        uint16_t* v) {
    // n counts destination pairs, so each step yields two lumas but a single U and V, which both
    // pixels share. The one chroma weight pair serves U and V alike.
    for (int32_t k = 0; k < n; ++k) {
        for (int32_t j = 2 * k; j < 2 * k + 2; ++j) {
            const uint8_t* s = src + lumaOffsets[j];
            const uint32_t w0 = lumaWeights[2 * j];
            const uint32_t w1 = lumaWeights[2 * j + 1];
            // The result keeps six fraction bits for the vertical pass. Taps 100 and 200 with
            // weights 12288 and 4096 sum to 2048000, stored as 8000, or 125 * 64. The largest
            // value is 255 * 64 = 16320.
            luma[j] = static_cast<uint16_t>((s[0] * w0 + s[2] * w1 + 128u) >> 8);
        }
        const uint8_t* c = src + chromaOffsets[k];
        const uint32_t w0 = chromaWeights[2 * k];
        const uint32_t w1 = chromaWeights[2 * k + 1];
        u[k] = static_cast<uint16_t>((c[1] * w0 + c[5] * w1 + 128u) >> 8);
        v[k] = static_cast<uint16_t>((c[3] * w0 + c[7] * w1 + 128u) >> 8);
    }
}

void YuyvLinearRowY_V01(uint8_t* dst, int32_t n, int32_t w, const uint16_t* luma1, const uint16_t* luma2,
                        const uint16_t* u1, const uint16_t* u2, const uint16_t* v1, const uint16_t* v2) {
    const uint32_t wb = static_cast<uint32_t>(w);
    // The weights must sum to 16384, so w has to lie in 0..16384; a larger w would wrap this
    // unsigned difference.
    const uint32_t wa = 16384u - wb;
    for (int32_t k = 0; k < n; ++k) {
        uint8_t* d = dst + 4 * k;
        // The shift drops 14 weight bits and six fraction bits: 8000 and 16000 at w = 4096 give
        // 156.
        d[0] = static_cast<uint8_t>((luma1[2 * k] * wa + luma2[2 * k] * wb + 0x80000u) >> 20);
        d[1] = static_cast<uint8_t>((u1[k] * wa + u2[k] * wb + 0x80000u) >> 20);
        d[2] = static_cast<uint8_t>((luma1[2 * k + 1] * wa + luma2[2 * k + 1] * wb + 0x80000u) >> 20);
        d[3] = static_cast<uint8_t>((v1[k] * wa + v2[k] * wb + 0x80000u) >> 20);
    }
}

}  // namespace qn::imaging
