/*
 * Turns four picture settings into a luma table and a fixed-point chroma matrix, then runs YUY2
 * pixels through them. Each accepted setting builds a whole new table set under the lock. Apply
 * takes a reference to the current set under that lock and works without it, so one picture is
 * adjusted with one consistent set even if settings change midway.
 */
#include "platform/avfilters/core/PictureAdjustments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qn::av {

struct PictureAdjustments::Tables {
    bool neutral = true;
    std::array<uint8_t, 256> luma{};
    // Chroma as a 2 x 2 matrix in 1/4096 units, applied around 128.
    int uu = 4096, uv = 0, vu = 0, vv = 4096;
};

namespace {

constexpr int kBlack = 16;
constexpr int kShift = 12;

uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

std::shared_ptr<const PictureAdjustments::Tables> PictureAdjustments::Build(const AdjustmentValues& v) {
    auto t = std::make_shared<PictureAdjustments::Tables>();
    t->neutral = v.Neutral();
    for (int y = 0; y < 256; ++y) {
        // Contrast leaves black fixed: at contrast 2 and brightness 0, luma 16 stays 16, 100
        // becomes 84 * 2 + 16 = 184, and 200 gives 384, clamped to 255.
        const double out = (y - kBlack) * static_cast<double>(v.contrast) + kBlack + v.brightness;
        t->luma[y] = Clamp(static_cast<int>(std::lround(out)));
    }
    const double angle = static_cast<double>(v.hue) * std::numbers::pi / 180.0;
    const double c = std::cos(angle) * v.saturation * (1 << kShift);
    const double s = std::sin(angle) * v.saturation * (1 << kShift);
    // A rotation by hue, scaled by saturation: at 90 degrees and saturation 1, uu and vv are 0, uv
    // is -4096 and vu 4096, so U becomes -V and V becomes U.
    t->uu = static_cast<int>(std::lround(c));
    t->uv = static_cast<int>(std::lround(-s));
    t->vu = static_cast<int>(std::lround(s));
    t->vv = static_cast<int>(std::lround(c));
    return t;
}

PictureAdjustments::PictureAdjustments() : tables_(Build(values_)) {}

bool PictureAdjustments::Set(float value, float low, float high, float AdjustmentValues::*field) {
    // NaN compares false with both bounds, so the clamp would not bring it into range.
    if (std::isnan(value)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(lock_);
    values_.*field = std::clamp(value, low, high);
    tables_ = Build(values_);
    return true;
}

bool PictureAdjustments::SetBrightness(float value) {
    return Set(value, kMinBrightness, kMaxBrightness, &AdjustmentValues::brightness);
}
bool PictureAdjustments::SetContrast(float value) {
    return Set(value, kMinContrast, kMaxContrast, &AdjustmentValues::contrast);
}
bool PictureAdjustments::SetHue(float value) { return Set(value, kMinHue, kMaxHue, &AdjustmentValues::hue); }
bool PictureAdjustments::SetSaturation(float value) {
    return Set(value, kMinSaturation, kMaxSaturation, &AdjustmentValues::saturation);
}

AdjustmentValues PictureAdjustments::Values() const {
    std::lock_guard<std::mutex> hold(lock_);
    return values_;
}

void PictureAdjustments::Apply(uint8_t* yuy2, std::ptrdiff_t stride, int width, int height) const {
    std::shared_ptr<const Tables> t;
    {
        std::lock_guard<std::mutex> hold(lock_);
        t = tables_;
    }
    if (t->neutral) {
        return;
    }
    // Half a unit added before the shift rounds to nearest: 6144 / 4096 = 1.5 becomes 2.
    const int round = 1 << (kShift - 1);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = yuy2 + y * stride;
        // Two pixels share four bytes, Y0 U Y1 V; an odd last column stays untouched.
        for (int x = 0; x + 1 < width; x += 2, p += 4) {
            p[0] = t->luma[p[0]];
            p[2] = t->luma[p[2]];
            const int u = p[1] - 128;
            const int v = p[3] - 128;
            p[1] = Clamp(128 + ((t->uu * u + t->uv * v + round) >> kShift));
            p[3] = Clamp(128 + ((t->vu * u + t->vv * v + round) >> kShift));
        }
    }
}

}  // namespace qn::av
