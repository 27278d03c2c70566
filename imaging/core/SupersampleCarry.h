// The span walk shared by the area-averaging resizes (YUYV and general): one
// axis is cut into consecutive spans of `ratio` source units (rows or
// columns). Span 0 takes units 0 .. whole-1 and unit `whole` with the
// fractional part; every later span takes what its predecessor left of their
// shared unit (the top weight), then whole units, then a part of the next unit
// (the bottom weight), which it shares with its successor.
//
// A weight at or below kCarryEpsilon is dropped, and 1e-7 is added to the
// extent before it is floored, so that a span ending within 1e-7 of a unit
// boundary ends on it. A dropped top weight still leaves its unit behind: the
// whole units always start after the shared unit, so no unit counts twice.
#pragma once

#include <cmath>
#include <cstdint>

namespace qn::imaging {

inline constexpr double kCarryEpsilon = 0.0000001;

// The units of one span: topUnit with weight top (when hasTop), the whole
// units firstWhole .. firstWhole + wholeCount - 1, and bottomUnit with weight
// bottom (when hasBottom). Unit indices may lie past the data; the caller
// leaves those out.
struct SpanStep {
    int64_t topUnit;
    double top;
    bool hasTop;
    int64_t firstWhole;
    int64_t wholeCount;
    int64_t bottomUnit;
    double bottom;
    bool hasBottom;
};

class SpanWalk {
public:
    explicit SpanWalk(double ratio)
        : ratio_(ratio),
          whole_(std::floor(ratio)),
          carry_(ratio - std::floor(ratio)),
          shared_(static_cast<int64_t>(std::floor(ratio))) {}

    int64_t whole() const { return static_cast<int64_t>(whole_); }
    double part() const { return ratio_ - whole_; }

    // Span 0: the whole units and the fractional part of the next one (taken
    // without the epsilon test).
    SpanStep First() const {
        const int64_t w = whole();
        return SpanStep{0, 0.0, false, 0, w, w, part(), true};
    }

    // The span after the previous one (First or Next).
    SpanStep Next() {
        const double top = 1.0 - carry_;
        const double rest = ratio_ - top;
        const double n = std::floor(rest + kCarryEpsilon);
        const double bottom = rest - n;
        SpanStep s;
        s.topUnit = shared_;
        s.top = top;
        s.hasTop = top > kCarryEpsilon;
        s.firstWhole = shared_ + 1;
        s.wholeCount = static_cast<int64_t>(n);
        s.bottomUnit = s.firstWhole + s.wholeCount;
        s.bottom = bottom;
        s.hasBottom = bottom > kCarryEpsilon;
        shared_ = s.bottomUnit;
        carry_ = bottom;
        return s;
    }

private:
    double ratio_;
    double whole_;
    double carry_;
    int64_t shared_;
};

}  // namespace qn::imaging
