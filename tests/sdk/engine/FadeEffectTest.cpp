// The fade effect: level and duration arithmetic, the planes, the weights and
// Apply, and what happens when a plane could not be allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "sdk/engine/FadeEffect.h"
#include "sdk/engine/ImageProcess.h"
#include "tests/sdk/engine/ImageProcessFixture.h"

namespace {

using namespace qn::engine::testing;
using qn::imaging::testing::AllocatorSpy;

// The plane size doubles as the frame limit in the tests below: 720 values a row and 576 rows are
// accepted, while 721 or 577 are refused. YUYV pixels take two bytes, so a full frame row is 1,440
// bytes.
constexpr int32_t kW = CEffectFadeInOut::kPlaneWidth;
constexpr int32_t kH = CEffectFadeInOut::kPlaneHeight;
constexpr int32_t kPitch = kW * 2;

// A new effect stands at the end of a fade, because level 0 reads back as 100 percent. A fade from
// the start therefore needs Reset, which sets the level to 255. With step 255 in mode 2, one Apply
// then completes it.
TEST(FadeEffect, StartsAtLevelZeroModeTwoStep255WithClearedAlignedPlanes) {
    CEffectFadeInOut fade;
    EXPECT_EQ(fade.Level(), 0);
    EXPECT_EQ(fade.Step(), 255);
    int32_t mode = 0;
    ASSERT_EQ(fade.GetMode(&mode), 1u);
    EXPECT_EQ(mode, 2);
    for (int p = 0; p < CEffectFadeInOut::kPlaneCount; ++p) {
        const uint16_t* plane = fade.Plane(p);
        ASSERT_NE(plane, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(plane) % 16, 0u);
        const auto* bytes = reinterpret_cast<const uint8_t*>(plane);
        // The OR is zero only if the first and the last byte of the plane are both zero, so this
        // one check covers both ends of the cleared memory.
        EXPECT_EQ(bytes[0] | bytes[CEffectFadeInOut::kPlaneBytes - 1], 0) << p;
    }
}

TEST(FadeEffect, LevelPercentsMapBothWays) {
    CEffectFadeInOut fade;
    // Percent counts how far the fade has gone and level counts what is left. The rows fit level =
    // 255 - percent * 255 / 100 and percent = (255 - level) * 100 / 255, both in integer division.
    // For 50 that gives 255 - 127 = 128, then 127 * 100 / 255 = 49, so a round trip can lose one
    // percent.
    const struct {
        int32_t percent, level, readBack;
    } cases[] = {{100, 0, 100}, {0, 255, 0}, {50, 128, 49}, {1, 253, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(fade.SetLevel(c.percent), 1u);
        EXPECT_EQ(fade.Level(), c.level) << c.percent;
        int32_t out = -1;
        ASSERT_EQ(fade.GetLevel(&out), 1u);
        EXPECT_EQ(out, c.readBack) << c.percent;
    }
    EXPECT_EQ(fade.SetLevel(-1), 0u);
    EXPECT_EQ(fade.SetLevel(101), 0u);
    EXPECT_EQ(fade.Level(), 253) << "a refused level changes nothing";
    ASSERT_EQ(fade.Reset(), 1u);
    EXPECT_EQ(fade.Level(), 255);
}

TEST(FadeEffect, DurationsGiveTheirStepsAndFadeLengths) {
    // The frame count is 255 divided by the step, rounded up. Step 21 leaves level 3 after twelve
    // frames, and the thirteenth ends the fade.
    const struct {
        int32_t percent, step, frames;
    } cases[] = {{0, 255, 1}, {1, 255, 1}, {10, 21, 13}, {50, 3, 85}, {100, 1, 255}};
    std::vector<uint8_t> a(CEffectFadeInOut::kPlaneBytes, 200), b(CEffectFadeInOut::kPlaneBytes, 10),
        out(CEffectFadeInOut::kPlaneBytes);
    for (const auto& c : cases) {
        CEffectFadeInOut fade;
        ASSERT_EQ(fade.SetDuration(c.percent), 1u);
        EXPECT_EQ(fade.Step(), c.step) << c.percent;
        fade.Reset();
        int32_t frames = 0;
        // The limit of 1,000 frames ends the loop even if the level never falls, so a broken step
        // shows up as a wrong count and not as a hang.
        while (fade.Level() > 0 && frames < 1000) {
            ASSERT_EQ(fade.Apply(a.data(), b.data(), out.data(), 16, 2, 32), 1u);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.percent;
        int32_t percent = 0;
        fade.GetLevel(&percent);
        // Exactly 100 percent means the last step stopped at level 0. For step 21 the plain
        // subtraction would have gone from 3 to -18.
        EXPECT_EQ(percent, 100);
    }
    CEffectFadeInOut fade;
    EXPECT_EQ(fade.SetDuration(101), 0u);
    EXPECT_EQ(fade.SetDuration(-1), 0u);
    EXPECT_EQ(fade.Step(), 255);
}

TEST(FadeEffect, AModeOtherThanTwoKeepsTheLevel) {
    CEffectFadeInOut fade;
    std::vector<uint8_t> frame(CEffectFadeInOut::kPlaneBytes, 1);
    ASSERT_EQ(fade.SetMode(5), 1u);
    fade.Reset();
    // In mode 2 the default step of 255 would bring the level from 255 to 0 on the first of these
    // calls. Three calls at an unchanged 255 show that only the stepping is off, since each Apply
    // still succeeds.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(fade.Apply(frame.data(), frame.data(), frame.data(), 16, 2, 32), 1u);
    EXPECT_EQ(fade.Level(), 255);
    int32_t mode = 0;
    fade.GetMode(&mode);
    EXPECT_EQ(mode, 5);
}

TEST(FadeEffect, PlaneSettersCopyValuesOneAfterAnotherOrFillWith0xFF) {
    for (const int32_t width : {16, 13}) {  // 64-bit copy and byte copy
        CEffectFadeInOut fade;
        std::vector<uint16_t> values(width * 3);
        // The values start at 0x100, so none is zero and the zero word just past the copy can only
        // come from the cleared plane.
        for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint16_t>(0x100 + i);
        ASSERT_EQ(fade.SetKeyPlane(values.data(), width, 3), 1u);
        const uint16_t* key = fade.Plane(CEffectFadeInOut::kKeyPlane);
        EXPECT_EQ(std::memcmp(key, values.data(), values.size() * 2), 0) << width;
        EXPECT_EQ(key[values.size()], 0) << "nothing past width x height values";
        ASSERT_EQ(fade.SetMaskPlane(nullptr, width, 3), 1u);
        const auto* mask = reinterpret_cast<const uint8_t*>(fade.Plane(CEffectFadeInOut::kMaskPlane));
        // A null source fills the whole plane and not just the width x 3 values named in the call,
        // so the loop runs to the end of the plane.
        for (int32_t i = 0; i < CEffectFadeInOut::kPlaneBytes; ++i) ASSERT_EQ(mask[i], 0xFF) << width << " " << i;
    }
    CEffectFadeInOut fade;
    // Each dimension has its own limit: 721 x 1 values would easily fit in the plane, yet the
    // width alone gets them refused. A null source would have filled the plane with 0xFF, so the
    // zero checked at the end shows that the refusal came before any write.
    EXPECT_EQ(fade.SetKeyPlane(nullptr, 721, 1), 0u);
    EXPECT_EQ(fade.SetMaskPlane(nullptr, 1, 577), 0u);
    EXPECT_EQ(fade.SetKeyPlane(nullptr, -8, 2), 0u);
    EXPECT_EQ(fade.Plane(CEffectFadeInOut::kKeyPlane)[0], 0) << "a refused setter changes nothing";
}

// The weight of one pixel from its key, mask and the level.
int Weight(int k, int m, int level) {
    // Where the mask is zero the key passes unchanged and the level has no effect.
    if (m == 0) return k;
    const int faded = k * level / 255;
    // This is the larger of the faded key and 255 - m, so the mask sets a floor under the fade. At
    // level 153 a key of 200 fades to 120: mask 100 lifts it to 155, while mask 200 has a floor of
    // 55 and leaves 120.
    return 255 - faded > m ? 255 - m : faded;
}

TEST(FadeEffect, WeightsFollowKeyMaskAndLevelAndANarrowSizeStillSteps720ValuesARow) {
    CEffectFadeInOut fade;
    const int32_t width = 10, height = 3;  // the setters copy the values one after another
    std::vector<uint16_t> key(width * height), mask(width * height);
    for (int i = 0; i < width * height; ++i) {
        // The high byte 0x44 must not reach the result, as the weights use the low byte of a key
        // word only. In the mask every fourth value is zero, which brings in the case where the
        // key passes unfaded.
        key[i] = static_cast<uint16_t>(0x4400 | ((i * 37) & 0xFF));
        mask[i] = static_cast<uint16_t>(i % 4 == 0 ? 0 : (i * 53) & 0xFF);
    }
    ASSERT_EQ(fade.SetKeyPlane(key.data(), width, height), 1u);
    ASSERT_EQ(fade.SetMaskPlane(mask.data(), width, height), 1u);
    fade.SetLevel(40);  // level 153
    ASSERT_EQ(fade.ComputeWeights(), 1u);
    const uint16_t* weights = fade.Plane(CEffectFadeInOut::kWeightPlane);
    const uint16_t* k = fade.Plane(CEffectFadeInOut::kKeyPlane);
    const uint16_t* m = fade.Plane(CEffectFadeInOut::kMaskPlane);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const size_t i = static_cast<size_t>(y) * kW + x;
            // Words 10 to 29 of the first plane row hold copied key values as well, but only the
            // first ten weights of a row are written, so the rest keep their cleared zero. The
            // level used is 153, the one before the step made by the same call.
            const int want = x < width ? Weight(k[i] & 0xFF, m[i] & 0xFF, 153) : 0;
            ASSERT_EQ(weights[i], want) << x << "," << y;
        }
    // Row 1 of the weights reads plane words 720 on, not the copied values 10 on.
    EXPECT_EQ(weights[kW], 0);
    EXPECT_EQ(fade.Level(), 0) << "mode 2 steps the level by 255";
}

TEST(FadeEffect, ApplyEqualsTheWeightBlendWithTheWeightPlane) {
    CEffectFadeInOut fade;
    std::vector<uint16_t> key(kW * kH);
    FillPattern(reinterpret_cast<uint8_t*>(key.data()), key.size() * 2, 121);
    // The mask plane is left cleared, so every weight is the low byte of its key, and the starting
    // level of 0 does not blank the picture.
    ASSERT_EQ(fade.SetKeyPlane(key.data(), kW, kH), 1u);
    const Image a(kH, kPitch, 122), b(kH, kPitch, 123);
    std::vector<uint8_t> ours(CEffectFadeInOut::kPlaneBytes), reference(CEffectFadeInOut::kPlaneBytes);
    ASSERT_EQ(fade.Apply(a.bytes.data(), b.bytes.data(), ours.data(), kW, kH, kPitch), 1u);
    // Apply leaves its weights in the plane, so the same blend can be repeated from outside. This
    // has to come before another call that recomputes them.
    ASSERT_EQ(CImageProcess::BlendYuyvByWeights(a.bytes.data(), b.bytes.data(), reference.data(),
                                                fade.Plane(CEffectFadeInOut::kWeightPlane), kW, kH, kPitch),
              1u);
    EXPECT_EQ(ours, reference);
    EXPECT_EQ(fade.Apply(nullptr, b.bytes.data(), ours.data(), kW, kH, kPitch), 0u);
    EXPECT_EQ(fade.Apply(a.bytes.data(), b.bytes.data(), ours.data(), kW, kH, 24), 0u) << "the blend's pitch rule";
}

TEST(FadeEffect, ApplyRefusesSizesWhoseWeightsWouldLieBeyondThePlane) {
    CEffectFadeInOut fade;
    // Frames of 1,600-byte rows: 576 of them would read the weight plane far past its end.
    const int32_t pitch = 1600;
    std::vector<uint8_t> frame(static_cast<size_t>(pitch) * kH, 3);
    fade.Reset();
    // A plane of 720 x 576 two-byte values has 829,440 bytes, and 576 rows of 1,600 bytes come to
    // 921,600. The next two frames are small in bytes but exceed the width or the height limit.
    EXPECT_EQ(fade.Apply(frame.data(), frame.data(), frame.data(), kW, kH, pitch), 0u);
    EXPECT_EQ(fade.Apply(frame.data(), frame.data(), frame.data(), 721, 2, pitch), 0u);
    EXPECT_EQ(fade.Apply(frame.data(), frame.data(), frame.data(), 16, 577, 16), 0u);
    EXPECT_EQ(fade.Level(), 255) << "a refused frame does not step the fade";
    // This call comes after the level check because an accepted frame steps the fade. 518 rows of
    // 1,600 bytes are 828,800 bytes, and one more row would pass the end of the plane.
    EXPECT_EQ(fade.Apply(frame.data(), frame.data(), frame.data(), kW, 518, pitch), 1u) << "518 x 1,600 fits";
}

TEST(FadeEffect, APlaneThatCouldNotBeAllocatedStaysNullAndItsUsersFail) {
    for (const int failing :
         {CEffectFadeInOut::kKeyPlane, CEffectFadeInOut::kMaskPlane, CEffectFadeInOut::kWeightPlane, 3}) {
        SCOPED_TRACE(failing);
        AllocatorSpy spy;
        spy.FailOnly(failing);
        {
            CEffectFadeInOut fade;
            EXPECT_EQ(fade.Plane(failing), nullptr);
            std::vector<uint8_t> frame(CEffectFadeInOut::kPlaneBytes, 5);
            // The weights need the key, mask and weight planes. Allocation 3 comes after those, so
            // its failure leaves ComputeWeights and Apply working.
            const bool weightsWork = failing > CEffectFadeInOut::kWeightPlane;
            EXPECT_EQ(fade.ComputeWeights(), weightsWork ? 1u : 0u);
            EXPECT_EQ(fade.Apply(frame.data(), frame.data(), frame.data(), kW, kH, kPitch), weightsWork ? 1u : 0u);
            // A setter depends on its own plane only, so it still succeeds when one of the others
            // is missing.
            EXPECT_EQ(fade.SetKeyPlane(nullptr, 8, 8), failing == CEffectFadeInOut::kKeyPlane ? 0u : 1u);
            EXPECT_EQ(fade.SetMaskPlane(nullptr, 8, 8), failing == CEffectFadeInOut::kMaskPlane ? 0u : 1u);
            EXPECT_EQ(fade.SetLevel(10), 1u) << "the level needs no plane";
        }
        // The effect is destroyed at the end of the inner block while the spy still exists, so
        // this count shows that the planes that were allocated have been given back.
        EXPECT_EQ(spy.outstanding(), 0);
    }
}

TEST(FadeEffect, SettersOnOneThreadAndApplyOnAnotherSeeWholeOperations) {
    CEffectFadeInOut fade;
    ASSERT_EQ(fade.SetDuration(100), 1u);  // step 1
    std::vector<uint8_t> frame(64, 9), out(64);
    std::atomic<bool> stop{false};
    std::thread applier([&] {
        while (!stop.load()) ASSERT_EQ(fade.Apply(frame.data(), frame.data(), out.data(), 16, 2, 32), 1u);
    });
    std::vector<uint16_t> key(16 * 2, 0x80);
    for (int i = 0; i < 2000; ++i) {
        fade.Reset();
        ASSERT_EQ(fade.SetKeyPlane(key.data(), 16, 2), 1u);
        // The remainder runs through 0 to 100, the whole range SetLevel accepts.
        ASSERT_EQ(fade.SetLevel(i % 101), 1u);
        int32_t percent = -1;
        ASSERT_EQ(fade.GetLevel(&percent), 1u);
        // The other thread may step the level between SetLevel and GetLevel, so only the range can
        // be checked and not the value just set.
        ASSERT_GE(percent, 0);
        ASSERT_LE(percent, 100);
    }
    stop.store(true);
    applier.join();
}

}  // namespace
