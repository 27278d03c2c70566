// Cubic row passes: every member against an emulation of its evaluation
// order, bit for bit; the worked values; tails and the three-of-four scatter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/rowloops/CubicRowLoops.h"

namespace qn::imaging {
namespace {

// ---------------------------------------------------------------- emulation

enum class F { DX, DY, DQ, SX, SY, SQ, VX, VY, WX };

// The cubic through a, b, c, d (at -1 .. 2) at t, in one evaluation order.
// Double forms return the unrounded double; the caller rounds.
double Eval(F f, float af, float bf, float cf, float df, float tf) {
    // Every case computes a + k1*d1 + k2*d2 + k3*d3, the Newton forward-difference form of the
    // cubic. The cases differ in precision, in which weights are narrowed to float and in how the
    // terms are bracketed. Groupings that are equal on paper can differ in the last bit, so no
    // expression here may be regrouped.
    switch (f) {
        case F::DX:
        case F::DY:
        case F::DQ: {
            const double a = af, b = bf, c = cf, d = df, t = tf;
            // The weights equal t + 1, t(t + 1)/2 and (t - 1)t(t + 1)/6. For t = 0.5 they are 1.5,
            // 0.375 and -0.0625; taps 0, 0, 255, 255 have differences 0, 255 and -510, so the sum
            // is 95.625 + 31.875 = 127.5.
            double k1 = 1.0 + t, k2 = (t * k1) * 0.5, k3 = ((t - 1.0) * k2) / 3.0;
            const double d1 = b - a;
            if (f == F::DX) {
                const double d2 = (c - b) - d1, d3 = (((b - c) - c) + d) - d2;
                return ((a + k3 * d3) + k2 * d2) + k1 * d1;
            }
            if (f == F::DY) {
                // DY narrows only the third weight; the other two and the sums stay in double.
                k3 = float(k3);
                const double d2 = (c - b) - d1, d3 = (((d - c) - c) + b) - d2;
                return ((a + k3 * d3) + k2 * d2) + k1 * d1;
            }
            // DQ narrows all three weights and adds a last, whereas DX and DY start their sum from
            // a.
            k1 = float(k1);
            k2 = float(k2);
            k3 = float(k3);
            const double d2 = (c - d1) - b, d3 = (((d - d2) - c) - c) + b;
            return ((k3 * d3 + k2 * d2) + k1 * d1) + a;
        }
        case F::SX:
        case F::SY:
        case F::SQ: {
            const float a = af, b = bf, c = cf, d = df, t = tf;
            // The S forms keep the brackets of the matching D forms but use float operands, so
            // their rounding happens in single precision.
            const float k1 = 1.0f + t, k2 = (t * k1) * 0.5f, k3 = ((t - 1.0f) * k2) / 3.0f;
            const float d1 = b - a;
            if (f == F::SX) {
                const float d2 = (c - b) - d1, d3 = (((b - c) - c) + d) - d2;
                return ((a + k3 * d3) + k2 * d2) + k1 * d1;
            }
            if (f == F::SY) {
                const float d2 = (c - b) - d1, d3 = (((d - c) - c) + b) - d2;
                return ((a + k3 * d3) + k2 * d2) + k1 * d1;
            }
            const float d2 = (c - d1) - b, d3 = (((d - d2) - c) - c) + b;
            return ((k3 * d3 + k2 * d2) + k1 * d1) + a;
        }
        default: {
            const float a = af, b = bf, c = cf, d = df, t = tf;
            // This factor lies slightly below one third. At t = 2, k2 is 3 and the product with it
            // stays just under 1, where the division by 3 in the other forms gives exactly 1.
            const float third = 0.3333333f;
            const float k1 = t + 1.0f, k2 = (t * 0.5f) * k1;
            // WX scales k2 by the factor first, VX and VY scale t - 1 first; the two products can
            // round differently.
            const float k3 = f == F::WX ? (t - 1.0f) * (k2 * third) : ((t - 1.0f) * third) * k2;
            const float d1 = b - a, d2 = (c - b) - d1;
            // Both groupings stand for d - 3c + 3b - a. Only VY pairs d with d2; VX and WX pair b
            // with it.
            const float d3 = f == F::VY ? (d - d2) + ((b - c) - c) : ((d - c) - c) + (b - d2);
            // The four terms are added as two pairs here, not one after another as in the S and D
            // forms.
            return (a + k1 * d1) + (k2 * d2 + k3 * d3);
        }
    }
}

bool IsDouble(F f) { return f == F::DX || f == F::DY || f == F::DQ; }
bool IsVector(F f) { return f == F::VX || f == F::VY || f == F::WX; }

// Turns a result of Eval into the element a vertical pass writes. The form is needed as well as
// the value, because it decides in which precision the rounding constant is added.
template <typename T>
T Store(F f, double v) {
    if constexpr (sizeof(T) == 4) {
        // Float targets are never clamped, so overshoot survives.
        return static_cast<float>(v);
    } else {
        const double hi = sizeof(T) == 1 ? 255.0 : 65535.0;
        double r;
        if (IsDouble(f)) {
            // The constant is added to the unrounded double. A half goes up: 22.5 becomes
            // 23.0000001 and is cut to 23.
            r = v + 0.5000001;
        } else if (IsVector(f)) {
            // Value and constant are both float, so their sum is rounded to float once more before
            // it is cut.
            r = static_cast<float>(v) + 0.50000012f;
        } else {
            // The single-precision tails narrow the value first and only then add the constant in
            // double.
            r = double(float(v)) + 0.5000001;
        }
        // Cutting toward zero comes before the clamp: -31.875 turns into -31 and then 0, while
        // 286.875 turns into 287 and then 255 for bytes.
        const double tr = std::trunc(r);
        return static_cast<T>(tr < 0 ? 0 : tr > hi ? hi : tr);
    }
}

// Forms of each member: (body, tail); the body covers count & ~3 items.
struct Forms {
    F body, tail;
};
// Only variant 1 changes form between body and tail; variant 0 is double throughout and the later
// ones use VX for the leftover pixels too.
Forms XC4C3Forms(int v) { return v == 0 ? Forms{F::DX, F::DX} : v == 1 ? Forms{F::WX, F::SX} : Forms{F::VX, F::VX}; }
// Single-channel float rows use the WX body in every variant above 0, while integer rows move to
// VX from variant 2 on.
Forms XC1Forms(int v, bool f32) {
    if (v == 0) return {F::DX, F::DX};
    if (v == 1 || f32) return {F::WX, F::SX};
    return {F::VX, F::SX};
}
Forms YForms(int v) { return v == 0 ? Forms{F::DY, F::DY} : Forms{F::VY, F::SY}; }
// Integer targets share the forms of the plain vertical pass. Float targets use the Q forms for
// body and tail alike, so the split has no effect on them.
Forms YC3of4Forms(int v, bool f32) {
    if (!f32) return YForms(v);
    return v == 0 ? Forms{F::DQ, F::DQ} : Forms{F::SQ, F::SQ};
}

// ---------------------------------------------------------------- member tables

template <typename T>
struct Members {
    // The arrays are indexed by variant. Horizontal members take source, count, tap offsets,
    // weights and the float output; the three-channel ones also take the pixel stride after the
    // count.
    void (*xC4[5])(const T*, int32_t, const int32_t*, const float*, float*);
    void (*xC3[5])(const T*, int32_t, int32_t, const int32_t*, const float*, float*);
    void (*xC1[5])(const T*, int32_t, const int32_t*, const float*, float*);
    // Vertical members take one weight for the whole row and the four source rows in the order a,
    // b, c, d.
    void (*y[5])(T*, int32_t, float, const float*, const float*, const float*, const float*);
    void (*yC3of4[5])(T*, int32_t, float, const float*, const float*, const float*, const float*);
};

// Pastes name, element type and variant suffix together, so CubicRowY with U8 yields
// CubicRowYU8_V0 to CubicRowYU8_V4 in index order.
#define QN_M5(name, S) \
    { name##S##_V0, name##S##_V1, name##S##_V2, name##S##_V3, name##S##_V4 }
#define QN_MEMBERS(S)                                                                             \
    {                                                                                             \
        QN_M5(CubicRowXC4, S), QN_M5(CubicRowXC3, S), QN_M5(CubicRowXC1, S), QN_M5(CubicRowY, S), \
            QN_M5(CubicRowYC3of4, S)                                                              \
    }
const Members<uint8_t> kU8 = QN_MEMBERS(U8);
const Members<uint16_t> kU16 = QN_MEMBERS(U16);
const Members<float> kF32 = QN_MEMBERS(F32);

// Selects the table by element size alone, which works because the three element types used have
// sizes 1, 2 and 4.
template <typename T>
const Members<T>& MembersOf() {
    if constexpr (sizeof(T) == 1)
        return kU8;
    else if constexpr (sizeof(T) == 2)
        return kU16;
    else
        return kF32;
}

template <typename T>
T RandomSample(std::mt19937& rng) {
    if constexpr (sizeof(T) == 1)
        return static_cast<T>(rng() & 0xFF);
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(rng() & 0xFFFF);
    else
        return std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
}

float RandomT(std::mt19937& rng) {
    // Three draws in eight hit a weight at which the cubic passes through a sample: -1 gives a, 0
    // gives b and 2 gives d.
    switch (rng() % 8) {  // include the exact edge weights
        case 0:
            return -1.0f;
        case 1:
            return 2.0f;
        case 2:
            return 0.0f;
        default:
            return std::uniform_real_distribution<float>(-1.0f, 2.0f)(rng);
    }
}

// Floats 16-byte aligned with slack, filled with a sentinel.
struct FloatRow {
    // Aligning the start skips at most three floats, so at least 13 of the 16 extra ones remain as
    // sentinels behind the row.
    explicit FloatRow(size_t n) : data(n + 16, -12345.0f) {}
    float* p() {
        // The address is worked out anew from this object's own storage on each call. A copied row
        // is therefore aligned too, but values already written may then sit at another distance
        // from the aligned start.
        auto a = reinterpret_cast<uintptr_t>(data.data());
        return reinterpret_cast<float*>((a + 15) & ~uintptr_t{15});
    }
    std::vector<float> data;
};

// Comparing bits tells -0.0 from 0.0, which a float comparison would accept as equal.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// One horizontal check: layout channels (4, 3 or 1), tap spacing of the
// emulation `s`, stride argument `stride`.
template <typename T>
void CheckRowX(int v, int channels, int32_t stride, int32_t width, std::mt19937& rng) {
    const Members<T>& m = MembersOf<T>();
    const int32_t pix = channels == 1 ? 1 : (channels == 4 ? 4 : stride);
    // For strides 3 and 4, the ones tested, the spacing comes out equal to the stride in every
    // variant.
    const int32_t tapSpacing = channels == 3 && v >= 2 ? (stride == 4 ? 4 : 3) : pix;
    const int32_t srcPixels = 24;
    std::vector<T> src(static_cast<size_t>(srcPixels) * pix + 8);
    for (T& e : src) e = RandomSample<T>(rng);
    std::vector<int32_t> offsets(width);
    FloatRow weights(width);
    for (int32_t i = 0; i < width; ++i) {
        // The pixel index runs from 1 to 20, so the taps from one pixel before to two after stay
        // within pixels 0 to 22 of the 24. The offset itself counts elements, not pixels.
        offsets[i] = static_cast<int32_t>(1 + rng() % (srcPixels - 4)) * pix;
        weights.p()[i] = RandomT(rng);
    }
    const int ch = channels;
    FloatRow out(static_cast<size_t>(width) * ch + 4);
    if (channels == 4)
        m.xC4[v](src.data(), width, offsets.data(), weights.p(), out.p());
    else if (channels == 3)
        m.xC3[v](src.data(), width, stride, offsets.data(), weights.p(), out.p());
    else
        m.xC1[v](src.data(), width, offsets.data(), weights.p(), out.p());
    const bool f32 = sizeof(T) == 4;
    const Forms forms = channels == 1 ? XC1Forms(v, f32) : XC4C3Forms(v);
    // A width of 33 has 32 body pixels and one tail pixel; widths below 4 are all tail.
    const int32_t bodyEnd = width & ~3;
    for (int32_t i = 0; i < width; ++i) {
        const F f = i < bodyEnd ? forms.body : forms.tail;
        const T* p = src.data() + offsets[i];
        for (int j = 0; j < ch; ++j) {
            const float e = static_cast<float>(Eval(f, float(p[j - tapSpacing]), float(p[j]), float(p[j + tapSpacing]),
                                                    float(p[j + 2 * tapSpacing]), weights.p()[i]));
            ASSERT_EQ(Bits(out.p()[i * ch + j]), Bits(e)) << "variant " << v << " ch " << ch << " stride " << stride
                                                          << " width " << width << " pixel " << i << " channel " << j;
        }
    }
    EXPECT_EQ(out.p()[width * ch], -12345.0f) << "wrote past the row";
}

template <typename T>
void CheckRowY(int v, bool c3of4, int32_t width, std::mt19937& rng) {
    const Members<T>& m = MembersOf<T>();
    // The three-of-four rows are packed, three floats a pixel, and the body length counts floats.
    // With width 3 there are nine, so the change from body to tail falls inside the last pixel, at
    // its third channel.
    const int32_t n = c3of4 ? 3 * width : width;
    const float range = sizeof(T) == 1 ? 255.0f : sizeof(T) == 2 ? 65535.0f : 1000.0f;
    FloatRow rows[4] = {FloatRow(n), FloatRow(n), FloatRow(n), FloatRow(n)};
    // Values beyond both ends of the integer range make the clamp in Store take part in the
    // comparison.
    std::uniform_real_distribution<float> dist(-0.2f * range, 1.2f * range);  // overshoot included
    for (FloatRow& r : rows)
        for (int32_t e = 0; e < n; ++e) r.p()[e] = dist(rng);
    const float t = RandomT(rng);
    const int32_t dstElems = c3of4 ? 4 * width : width;
    std::vector<T> dst(dstElems + 4);
    std::vector<T> before(dst.size());
    for (T& e : before) e = sizeof(T) == 4 ? T(-77.0f) : T(0xAA);
    dst = before;
    (c3of4 ? m.yC3of4[v] : m.y[v])(dst.data(), width, t, rows[0].p(), rows[1].p(), rows[2].p(), rows[3].p());
    const bool f32 = sizeof(T) == 4;
    const Forms forms = c3of4 ? YC3of4Forms(v, f32) : YForms(v);
    const int32_t bodyEnd = n & ~3;
    for (int32_t e = 0; e < n; ++e) {
        const F f = e < bodyEnd ? forms.body : forms.tail;
        const T want = Store<T>(f, Eval(f, rows[0].p()[e], rows[1].p()[e], rows[2].p()[e], rows[3].p()[e], t));
        // Spreads packed floats over four-element pixels: e = 7 is channel 1 of pixel 2 and lands
        // at index 9.
        const int32_t at = c3of4 ? 4 * (e / 3) + e % 3 : e;
        if constexpr (sizeof(T) == 4) {
            ASSERT_EQ(Bits(dst[at]), Bits(want)) << "variant " << v << " width " << width << " e " << e;
        } else {
            ASSERT_EQ(dst[at], want) << "variant " << v << " width " << width << " e " << e;
        }
    }
    // The skipped fourth elements must still hold the bytes they had before the call.
    for (int32_t p = 0; c3of4 && p < width; ++p)
        EXPECT_EQ(std::memcmp(&dst[4 * p + 3], &before[4 * p + 3], sizeof(T)), 0) << "fourth element";
    for (size_t e = dstElems; e < dst.size(); ++e)
        EXPECT_EQ(std::memcmp(&dst[e], &before[e], sizeof(T)), 0) << "wrote past the row";
}

template <typename T>
void CheckAllMembers(uint32_t seed) {
    // One generator with a fixed seed feeds all checks in turn, so runs repeat exactly, but adding
    // or moving a check changes the data of those after it.
    std::mt19937 rng(seed);
    for (int v = 0; v < 5; ++v) {
        // Widths 1 to 9 give every remainder modulo 4 with zero, one and two body blocks.
        for (int32_t width : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 33}) {
            for (int rep = 0; rep < 4; ++rep) {
                CheckRowX<T>(v, 4, 4, width, rng);
                CheckRowX<T>(v, 3, 3, width, rng);
                CheckRowX<T>(v, 3, 4, width, rng);
                CheckRowX<T>(v, 1, 1, width, rng);
                CheckRowY<T>(v, false, width, rng);
                CheckRowY<T>(v, true, width, rng);
            }
        }
    }
}

TEST(ImagingCubicRows, U8MembersFollowTheirEvaluationOrderBitForBit) { CheckAllMembers<uint8_t>(1); }
TEST(ImagingCubicRows, U16MembersFollowTheirEvaluationOrderBitForBit) { CheckAllMembers<uint16_t>(2); }
TEST(ImagingCubicRows, F32MembersFollowTheirEvaluationOrderBitForBit) { CheckAllMembers<float>(3); }

// ---------------------------------------------------------------- worked values

// X C1 over five pixels of the same four taps: pixels 0-3 take the body form,
// pixel 4 the tail form.
template <typename T>
std::vector<float> C1FivePixels(int v, std::vector<T> taps, float t) {
    // Offset 1 names the second tap, since the members read one element before it and two after.
    std::vector<int32_t> offsets(5, 1);
    FloatRow w(5), out(5);
    for (int i = 0; i < 5; ++i) w.p()[i] = t;
    MembersOf<T>().xC1[v](taps.data(), 5, offsets.data(), w.p(), out.p());
    return {out.p(), out.p() + 5};
}

TEST(ImagingCubicRows, TwoReproducesTheFourthTapExactlyOnlyInTheDividingForms) {
    for (int v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        const std::vector<float> u8 = C1FivePixels<uint8_t>(v, {0, 0, 0, 255}, 2.0f);
        const std::vector<float> u16 = C1FivePixels<uint16_t>(v, {0, 0, 0, 65535}, 2.0f);
        for (int i = 0; i < 4; ++i) {
            // With only the fourth tap nonzero, d1 and d2 vanish and the result is k3 * d3.
            // Division makes k3 exactly 1; the factor in the other variants leaves it one step
            // short, which gives the next float below 255 or 65535.
            EXPECT_EQ(u8[i], v == 0 ? 255.0f : 254.9999847f);
            EXPECT_EQ(u16[i], v == 0 ? 65535.0f : 65534.996f);
        }
        EXPECT_EQ(u8[4], 255.0f);  // tail: SX (DX in variant 0)
        // Such rows still give the full value after a vertical pass.
        FloatRow r(4);
        // Four equal rows have no differences, so any t returns the row value, and 254.9999847
        // plus the rounding constant is cut to 255.
        for (int i = 0; i < 4; ++i) r.p()[i] = 254.9999847f;
        uint8_t d8[4] = {};
        CubicRowYU8_V0(d8, 4, 0.3f, r.p(), r.p(), r.p(), r.p());
        EXPECT_EQ(d8[0], 255);
        MembersOf<uint8_t>().y[v](d8, 4, 0.7f, r.p(), r.p(), r.p(), r.p());
        for (uint8_t e : d8) EXPECT_EQ(e, 255);
        for (int i = 0; i < 4; ++i) r.p()[i] = 65534.996f;
        uint16_t d16[4] = {};
        MembersOf<uint16_t>().y[v](d16, 4, 1.0f, r.p(), r.p(), r.p(), r.p());
        for (uint16_t e : d16) EXPECT_EQ(e, 65535);
    }
}

struct WorkedCase {
    const char* name;
    float a, b, c, d, t;
    float value;  // the cubic (exact in every form)
    uint8_t u8;   // a U8 vertical pass's result
};

TEST(ImagingCubicRows, WorkedValuesAndOvershootClamping) {
    // In the overshoot case 0, 255, 255, 0 the differences are 255, -255 and 0. At t = 0.5 that is
    // 382.5 - 95.625 = 286.875, kept in floats and clamped to 255 in bytes.
    const WorkedCase cases[] = {
        {"t = 1 gives the third sample", 0, 100, 0, 0, 1.0f, 0.0f, 0},
        {"equal samples", 7, 7, 7, 7, 0.3f, 7.0f, 7},
        {"straight line", 10, 20, 30, 40, 0.25f, 22.5f, 23},
        {"symmetric half", 0, 0, 255, 255, 0.5f, 127.5f, 128},
        {"overshoot above", 0, 255, 255, 0, 0.5f, 286.875f, 255},
        {"overshoot below", 255, 0, 0, 255, 0.5f, -31.875f, 0},
    };
    for (const WorkedCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int v = 0; v < 5; ++v) {
            SCOPED_TRACE(v);
            const std::vector<uint8_t> taps = {uint8_t(c.a), uint8_t(c.b), uint8_t(c.c), uint8_t(c.d)};
            // Five pixels make both body and tail answer for each case.
            for (float x : C1FivePixels<uint8_t>(v, taps, c.t)) EXPECT_EQ(x, c.value);
            FloatRow a(5), b(5), cc(5), d(5);
            for (int i = 0; i < 5; ++i) {
                a.p()[i] = c.a;
                b.p()[i] = c.b;
                cc.p()[i] = c.c;
                d.p()[i] = c.d;
            }
            uint8_t u8[5];
            MembersOf<uint8_t>().y[v](u8, 5, c.t, a.p(), b.p(), cc.p(), d.p());
            for (uint8_t e : u8) EXPECT_EQ(e, c.u8);
            float f32[5];
            MembersOf<float>().y[v](f32, 5, c.t, a.p(), b.p(), cc.p(), d.p());
            for (float e : f32) EXPECT_EQ(e, c.value);  // never clamped
        }
    }
}

// Values no integer holds clamp like any overshoot in the vector bodies as in
// the tails (NaN to 0): nine elements put the odd ones into both.
TEST(ImagingCubicRows, HugeAndNanValuesClampInEveryIntegerVerticalPass) {
    const float nan = std::nanf("");
    // At t = 0 with four equal rows the cubic returns the input itself, so each entry reaches the
    // clamp unchanged. The last NaN, at index 8, is the tail element.
    const float in[9] = {3e9f, -3e9f, nan, 1e20f, 7.0f, -1e20f, nan, 3e9f, nan};
    const uint16_t want16[9] = {65535, 0, 0, 65535, 7, 0, 0, 65535, 0};
    FloatRow r(9);
    std::memcpy(r.p(), in, sizeof(in));
    for (int v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        uint8_t u8[12];
        uint16_t u16[12];
        MembersOf<uint8_t>().y[v](u8, 9, 0.0f, r.p(), r.p(), r.p(), r.p());
        MembersOf<uint16_t>().y[v](u16, 9, 0.0f, r.p(), r.p(), r.p(), r.p());
        for (int e = 0; e < 9; ++e) {
            EXPECT_EQ(u8[e], want16[e] == 65535 ? 255 : want16[e]) << e;
            EXPECT_EQ(u16[e], want16[e]) << e;
        }
        // Three packed pixels are the same nine floats, so the expected table serves again with
        // the scattered index.
        MembersOf<uint8_t>().yC3of4[v](u8, 3, 0.0f, r.p(), r.p(), r.p(), r.p());
        MembersOf<uint16_t>().yC3of4[v](u16, 3, 0.0f, r.p(), r.p(), r.p(), r.p());
        for (int e = 0; e < 9; ++e) {
            EXPECT_EQ(u8[4 * (e / 3) + e % 3], want16[e] == 65535 ? 255 : want16[e]) << e;
            EXPECT_EQ(u16[4 * (e / 3) + e % 3], want16[e]) << e;
        }
    }
}

TEST(ImagingCubicRows, C3WithStrideFourIgnoresTheFourthSourceElement) {
    for (int v = 0; v < 5; ++v) {
        std::vector<uint8_t> src(40);
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7);
        std::vector<int32_t> offsets = {4, 8, 12, 16, 20};
        FloatRow w(5), out1(20), out2(20);
        for (int i = 0; i < 5; ++i) w.p()[i] = 0.1f * i;
        MembersOf<uint8_t>().xC3[v](src.data(), 5, 4, offsets.data(), w.p(), out1.p());
        // Overwrites each fourth element, including those of neighbouring pixels that serve as
        // taps.
        for (size_t i = 3; i < src.size(); i += 4) src[i] = 0xEE;
        MembersOf<uint8_t>().xC3[v](src.data(), 5, 4, offsets.data(), w.p(), out2.p());
        // Fifteen floats are five pixels of three channels; the next one must still be the
        // sentinel.
        EXPECT_EQ(std::memcmp(out1.p(), out2.p(), 15 * sizeof(float)), 0) << v;
        EXPECT_EQ(out1.p()[15], -12345.0f) << "three floats a pixel";
    }
}

TEST(ImagingCubicRows, CountsOfZeroOrLessWriteNothing) {
    for (int v = 0; v < 5; ++v) {
        FloatRow out(8);
        const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const int32_t off[1] = {1};
        // The sentinel row also stands in for the weights and, further down, for the source rows,
        // as no item may be processed.
        MembersOf<uint8_t>().xC1[v](src, 0, off, out.p(), out.p());
        MembersOf<uint8_t>().xC4[v](src, -1, off, out.p(), out.p());
        EXPECT_EQ(out.p()[0], -12345.0f);
        uint8_t dst[4] = {9, 9, 9, 9};
        MembersOf<uint8_t>().y[v](dst, 0, 0.5f, out.p(), out.p(), out.p(), out.p());
        MembersOf<uint8_t>().yC3of4[v](dst, -3, 0.5f, out.p(), out.p(), out.p(), out.p());
        EXPECT_EQ(dst[0], 9);
    }
}

}  // namespace
}  // namespace qn::imaging
