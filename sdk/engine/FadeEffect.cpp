/*
 * Dissolves one video frame into another over a run of Apply calls. Callers load a key and a mask,
 * choose mode and duration and bring the level to 255. Apply then turns the planes and the current
 * level into weights, lowers the level in mode 2 and hands the weights to CImageProcess for the
 * blend. The setters and Apply share one set of planes, level and step, so a change shows from the
 * next computed frame.
 */
#include "sdk/engine/FadeEffect.h"

#include <cstring>

#include "imaging/core/WorkMemory.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/ImageProcess.h"

CEffectFadeInOut::CEffectFadeInOut() {
    for (uint16_t*& plane : planes_) {
        plane = static_cast<uint16_t*>(qn::imaging::AllocAligned8(kPlaneBytes));
        if (plane != nullptr) std::memset(plane, 0, kPlaneBytes);
    }
}

CEffectFadeInOut::~CEffectFadeInOut() {
    for (uint16_t* plane : planes_) qn::imaging::FreeAligned(plane);
}

// A new object has level 0, the end of a fade, so a fade needs this call or SetLevel(0) first.
// Mode and step stay as they are.
uint32_t CEffectFadeInOut::Reset() {
    qn::os::ScopedLock hold(lock_);
    level_ = 255;
    return 1;
}

uint32_t CEffectFadeInOut::SetKeyPlane(const uint16_t* data, int32_t width, int32_t height) {
    return SetPlane(kKeyPlane, data, width, height);
}

uint32_t CEffectFadeInOut::SetMaskPlane(const uint16_t* data, int32_t width, int32_t height) {
    return SetPlane(kMaskPlane, data, width, height);
}

uint32_t CEffectFadeInOut::SetPlane(int index, const uint16_t* data, int32_t width, int32_t height) {
    qn::os::ScopedLock hold(lock_);
    if (width > kPlaneWidth || height > kPlaneHeight || width < 0 || height < 0) return 0;
    uint16_t* plane = planes_[index];
    if (plane == nullptr) return 0;
    const bool wholeGroups = width % 8 == 0;
    if (data != nullptr) {
        // The values go in one after another, width x height of them.
        const size_t values = static_cast<size_t>(width) * static_cast<size_t>(height);
        // The block copy counts 32-bit words of two values each: 720 x 576 is 414720 values, or
        // 207360 words.
        if (wholeGroups) {
            CMemOps::Copy64(reinterpret_cast<uint32_t*>(plane), reinterpret_cast<const uint32_t*>(data),
                            static_cast<uint32_t>(values / 2));
        } else {
            std::memcpy(plane, data, values * 2);
        }
    } else if (wholeGroups) {
        CMemOps::Fill128(reinterpret_cast<uint32_t*>(plane), 0xFFFFFFFFu, kPlaneBytes / 4);
    } else {
        std::memset(plane, 0xFF, kPlaneBytes);
    }
    // One size serves key and mask alike, so the later call decides the area ComputeWeights
    // covers. A refused call has returned by now and keeps the old size.
    width_ = width;
    height_ = height;
    return 1;
}

uint32_t CEffectFadeInOut::SetLevel(int32_t percent) {
    qn::os::ScopedLock hold(lock_);
    if (percent < 0 || percent > 100) return 0;
    // Integer division drops fractions: 50 gives 255 - 127 = 128, which GetLevel reports as 127 x
    // 100 / 255 = 49.
    level_ = 255 - percent * 255 / 100;
    return 1;
}

uint32_t CEffectFadeInOut::GetLevel(int32_t* percent) {
    qn::os::ScopedLock hold(lock_);
    if (percent == nullptr) return 0;
    *percent = (255 - level_) * 100 / 255;
    return 1;
}

uint32_t CEffectFadeInOut::SetMode(int32_t mode) {
    qn::os::ScopedLock hold(lock_);
    mode_ = mode;
    return 1;
}

uint32_t CEffectFadeInOut::GetMode(int32_t* mode) {
    qn::os::ScopedLock hold(lock_);
    if (mode == nullptr) return 0;
    *mode = mode_;
    return 1;
}

uint32_t CEffectFadeInOut::SetDuration(int32_t percent) {
    qn::os::ScopedLock hold(lock_);
    if (percent < 0 || percent > 100) return 0;
    const int32_t frames = percent * 128 / 100;
    // 50 percent gives 64 frames and step 3, so level 255 reaches 0 after 85 computed frames. Zero
    // frames would divide by zero and take the full step instead.
    step_ = frames == 0 ? 255 : 255 / frames;
    return 1;
}

uint32_t CEffectFadeInOut::ComputeWeights() {
    qn::os::ScopedLock hold(lock_);
    const uint16_t* key = planes_[kKeyPlane];
    const uint16_t* mask = planes_[kMaskPlane];
    uint16_t* weights = planes_[kWeightPlane];
    if (key == nullptr || mask == nullptr || weights == nullptr) return 0;
    const int32_t level = level_;
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            const size_t i = static_cast<size_t>(y) * kPlaneWidth + x;
            const int32_t k = key[i] & 0xFF;
            const int32_t m = mask[i] & 0xFF;
            int32_t weight = k;
            // Where the mask is 0 the key passes unfaded. Elsewhere the weight is the larger of
            // the faded key and 255 - m: key 200, level 128 and mask 100 give faded 100, raised to
            // 155.
            if (m > 0) {
                const int32_t faded = k * level / 255;
                weight = 255 - faded > m ? 255 - m : faded;
            }
            weights[i] = static_cast<uint16_t>(weight);
        }
    }
    // The level falls after the weights are done, so the first frame of a fade still uses the full
    // level.
    if (mode_ == 2 && level_ > 0) {
        level_ -= step_;
        if (level_ <= 0) level_ = 0;
    }
    return 1;
}

uint32_t CEffectFadeInOut::Apply(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t width, int32_t height,
                                 int32_t pitch) {
    qn::os::ScopedLock hold(lock_);
    if (a == nullptr || b == nullptr || out == nullptr) return 0;
    // The blend reads the weight plane at the frames' pitch.
    if (width > kPlaneWidth || height > kPlaneHeight || int64_t{pitch} * height > kPlaneBytes) return 0;
    // The checks come first because this call advances the fade. It takes the lock again, so the
    // lock must be re-enterable by its holder.
    if (!ComputeWeights()) return 0;
    return CImageProcess::BlendYuyvByWeights(a, b, out, planes_[kWeightPlane], width, height, pitch);
}

int32_t CEffectFadeInOut::Level() const {
    qn::os::ScopedLock hold(lock_);
    return level_;
}

int32_t CEffectFadeInOut::Step() const {
    qn::os::ScopedLock hold(lock_);
    return step_;
}

const uint16_t* CEffectFadeInOut::Plane(int index) const {
    qn::os::ScopedLock hold(lock_);
    return index >= 0 && index < kPlaneCount ? planes_[index] : nullptr;
}
