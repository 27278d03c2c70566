// The fade effect: a weight plane computed from a key plane, a mask plane and
// a fade level that falls by a step at each applied frame blends two YUYV
// frames into a third (weight 255 shows the first, 0 the second).
//
// Planes hold 16-bit values, 720 a row, whatever size is in use; only their
// low bytes count. Every operation holds the object's lock. A plane that could
// not be allocated stays null, and the operations that would use it fail.
#pragma once

#include <cstdint>

#include "platform/os/Os.h"

class CEffectFadeInOut {
public:
    static constexpr int32_t kPlaneWidth = 720;
    static constexpr int32_t kPlaneHeight = 576;
    static constexpr int32_t kPlaneBytes = 829440;
    static constexpr int kPlaneCount = 5;  // key, mask, weights and two spare planes
    static constexpr int kKeyPlane = 0;
    static constexpr int kMaskPlane = 1;
    static constexpr int kWeightPlane = 2;

    CEffectFadeInOut();
    virtual ~CEffectFadeInOut();
    CEffectFadeInOut(const CEffectFadeInOut&) = delete;
    CEffectFadeInOut& operator=(const CEffectFadeInOut&) = delete;

    // Level := 255 (the start of a fade).
    virtual uint32_t Reset();
    // Copies width x height values one after another into the plane (without
    // data: fills the whole plane with 0xFF) and makes width x height the size
    // in use. 0 for a size beyond 720x576 or below 0.
    virtual uint32_t SetKeyPlane(const uint16_t* data, int32_t width, int32_t height);
    virtual uint32_t SetMaskPlane(const uint16_t* data, int32_t width, int32_t height);
    // Level := 255 - percent x 255 / 100; 0 outside 0..100.
    virtual uint32_t SetLevel(int32_t percent);
    // *percent := (255 - level) x 100 / 255.
    virtual uint32_t GetLevel(int32_t* percent);
    // Mode 2: the level falls at each computed frame; other modes keep it.
    virtual uint32_t SetMode(int32_t mode);
    virtual uint32_t GetMode(int32_t* mode);
    // Step := 255 / (percent x 128 / 100), or 255 for no frames; 0 outside 0..100.
    virtual uint32_t SetDuration(int32_t percent);
    // Computes the weights and blends a and b into out with them. 0 for a null
    // frame, a size beyond 720x576, pitch x height beyond a plane, or a missing
    // plane; else the blend's result.
    virtual uint32_t Apply(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t width, int32_t height,
                           int32_t pitch);

    // The weight plane from the key and mask planes and the level, then the
    // level's step in mode 2. 0 when a plane it uses is missing.
    uint32_t ComputeWeights();

    // Inspection.
    int32_t Level() const;
    int32_t Step() const;
    const uint16_t* Plane(int index) const;

private:
    uint32_t SetPlane(int index, const uint16_t* data, int32_t width, int32_t height);

    mutable qn::os::CriticalSection lock_;
    int32_t level_ = 0;
    int32_t mode_ = 2;
    int32_t step_ = 255;
    uint16_t* planes_[kPlaneCount] = {};
    int32_t width_ = kPlaneWidth;
    int32_t height_ = kPlaneHeight;
};
