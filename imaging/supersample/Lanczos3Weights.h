// Lanczos-3 weight builder of the general resize driver.
//
// `Lanczos3Table` samples the Lanczos-3 kernel L(x) = sinc(x) sinc(x / 3) at
// x = 0.00, 0.01, .. 3.00 (301 entries), followed by a zero guard entry so that
// a lookup at x = 3.00 may read T[i] and T[i + 1] together.
//
// A builder turns each fraction f (source position minus its base index; the
// driver passes values in [-1e-7, 1)) into six normalised weights for the taps
// at offsets -2 .. +3, written as six consecutive floats per coordinate:
//   tap weight  = T[i] + (s - i) (T[i + 1] - T[i]),  s = |distance| * 100, i = trunc(s)
//   weight k    = tap weight k / sum of the six tap weights
// The variants differ in precision and summation order:
//   V0     double interpolation, float tap weights, sum of the unrounded doubles
//          (taps 0 .. 5), each float weight divided by it; taps with |x| >= 3 are 0
//   V1     single precision, sum over taps 0 .. 5; taps with |x| >= 3 are 0
//   V2     single precision, distance clamped at 3, sum in the tap order 0, 1, 3, 2, 4, 5
//   V3, V4 as V2, with the distances formed as ((-f) - 2) + k; identical results
// A count below 1 writes nothing.
#pragma once

#include <cstdint>

namespace qn::imaging {

inline constexpr int32_t kLanczos3TableEntries = 301;

// 301 samples plus the zero guard entry.
extern const float Lanczos3Table[kLanczos3TableEntries + 1];

void BuildLanczos3Weights_V0(const float* fractions, int32_t count, float* weights);
void BuildLanczos3Weights_V1(const float* fractions, int32_t count, float* weights);
void BuildLanczos3Weights_V2(const float* fractions, int32_t count, float* weights, const float* table);
void BuildLanczos3Weights_V3(const float* fractions, int32_t count, float* weights, const float* table);
void BuildLanczos3Weights_V4(const float* fractions, int32_t count, float* weights, const float* table);

}  // namespace qn::imaging
