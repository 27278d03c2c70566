// Brightness, contrast, hue and saturation of decoded YUY2 pictures, over the
// ranges the MPEG decoder's settings interface takes. Settings may change from
// another thread while pictures are adjusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qn::av {

struct AdjustmentValues {
    float brightness = 0.0f;  // -255 .. 253.0078125, added to luma
    float contrast = 1.0f;    // 0 .. 10, luma gain around black (16)
    float hue = 0.0f;         // -180 .. 178.59375 degrees of chroma rotation
    float saturation = 1.0f;  // 0 .. 10, chroma gain

    bool Neutral() const { return brightness == 0.0f && contrast == 1.0f && hue == 0.0f && saturation == 1.0f; }
};

constexpr float kMinBrightness = -255.0f;
constexpr float kMaxBrightness = 253.0078125f;
constexpr float kMinContrast = 0.0f;
constexpr float kMaxContrast = 10.0f;
constexpr float kMinHue = -180.0f;
constexpr float kMaxHue = 178.59375f;
constexpr float kMinSaturation = 0.0f;
constexpr float kMaxSaturation = 10.0f;

class PictureAdjustments {
public:
    PictureAdjustments();

    // Each takes a value inside its range (outside values are clamped to it);
    // false, and nothing changes, for a value that is not a number.
    bool SetBrightness(float value);
    bool SetContrast(float value);
    bool SetHue(float value);
    bool SetSaturation(float value);
    AdjustmentValues Values() const;

    // Adjusts a YUY2 picture in place (nothing to do with neutral values).
    void Apply(uint8_t* yuy2, std::ptrdiff_t stride, int width, int height) const;

private:
    struct Tables;
    static std::shared_ptr<const Tables> Build(const AdjustmentValues& values);
    bool Set(float value, float low, float high, float AdjustmentValues::*field);

    mutable std::mutex lock_;
    AdjustmentValues values_;
    std::shared_ptr<const Tables> tables_;
};

}  // namespace qn::av
