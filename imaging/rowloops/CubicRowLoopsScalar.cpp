// Cubic row passes of variant 0: the double-precision forms of
// CubicRowForms.h in plain scalar loops.
#include "imaging/rowloops/CubicRowForms.h"
#include "imaging/rowloops/CubicRowLoops.h"

namespace qn::imaging {

using namespace cubic_rows;

// ------------------------------------------------------------------ variant 0

#define QN_CUBIC_V0_TYPE(Suffix, T)                                                                                   \
    QN_CUBIC_ROWX(CubicRowXC4##Suffix##_V0, T) { RowXPlain<Form::DX>(src, width, 4, 4, xOffsets, xWeights, rowOut); } \
    QN_CUBIC_ROWX_C3(CubicRowXC3##Suffix##_V0, T) {                                                                   \
        RowXPlain<Form::DX>(src, width, 3, stride, xOffsets, xWeights, rowOut);                                       \
    }                                                                                                                 \
    QN_CUBIC_ROWX(CubicRowXC1##Suffix##_V0, T) { RowXPlain<Form::DX>(src, width, 1, 1, xOffsets, xWeights, rowOut); } \
    QN_CUBIC_ROWY(CubicRowY##Suffix##_V0, T) {                                                                        \
        RowY<Form::DY, Form::DY>(dst, count, weight, above, upper, lower, below);                                     \
    }

// Each expansion defines the C4, C3 and C1 horizontal passes and the whole-row vertical pass for
// one element type. C4 and C1 fix the tap spacing at 4 and 1, while C3 forwards the caller's
// stride, so packed and four-element source pixels share one body.
QN_CUBIC_V0_TYPE(U8, uint8_t)
QN_CUBIC_V0_TYPE(U16, uint16_t)
QN_CUBIC_V0_TYPE(F32, float)

QN_CUBIC_ROWY(CubicRowYC3of4U8_V0, uint8_t) { RowYC3of4<Form::DY>(dst, count, weight, above, upper, lower, below); }
// Here count is in pixels, not elements, as in the vector variants: count 2 takes six floats from
// each buffer and writes dst[0..2] and dst[4..6], leaving dst[3] and dst[7] alone.
QN_CUBIC_ROWY(CubicRowYC3of4U16_V0, uint16_t) { RowYC3of4<Form::DY>(dst, count, weight, above, upper, lower, below); }
// Float takes DQ where the integer types take DY, just as the vector variants use SQ here instead
// of VY. The forms order their rounded steps differently, so swapping them can change the low bits
// of unrounded float output.
QN_CUBIC_ROWY(CubicRowYC3of4F32_V0, float) { RowYC3of4<Form::DQ>(dst, count, weight, above, upper, lower, below); }

}  // namespace qn::imaging
