// SSE2 helpers shared by the float row passes (cubic and Lanczos-3). Internal to rowloops/.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/core/TargetLevel.h"

namespace qn::imaging::float_lanes {

// 0.5 + 2^-23, added to a float result before it is truncated to an integer.
inline constexpr float kRoundF = 0.50000012f;

// Four consecutive elements as floats (exact for U8 and U16).
template <typename T>
QN_ALWAYS_INLINE __m128 Load4(const T* p) {
    if constexpr (sizeof(T) == 4) {
        return _mm_loadu_ps(reinterpret_cast<const float*>(p));
    } else if constexpr (sizeof(T) == 2) {
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, _mm_setzero_si128()));
    } else {
        int32_t bytes;
        std::memcpy(&bytes, p, 4);
        const __m128i z = _mm_setzero_si128();
        const __m128i w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), z);
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, z));
    }
}

}  // namespace qn::imaging::float_lanes
