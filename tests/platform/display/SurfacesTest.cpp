// The display layer's surface half: work surfaces blitted onto a target's
// client surface (conversion, nearest scaling, clipping, the present), and
// every fault hook a user of the surfaces must survive.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "platform/display/Display.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"
#include "tests/support/PreviewTargetFixture.h"

namespace {

using namespace qn::display;
using qn::test::DisplayFaultScope;
using qn::test::RecordingTarget;

// A device with a primary surface bound to one target.
struct BoundPrimary {
    // Members are initialised in the order of declaration, so the device must stay first: the
    // other two are created from it.
    DisplayDevice* device = CreateDevice();
    DisplaySurface* primary = CreatePrimarySurface(device);
    DisplayClipper* clipper = CreateClipper(device);

    // The checks are EXPECT because the ASSERT macros contain a return statement, which a
    // constructor cannot use in that form.
    explicit BoundPrimary(QnWindow window) {
        EXPECT_TRUE(BindClipper(clipper, window));
        EXPECT_TRUE(AttachClipper(primary, clipper));
    }
    // Released in the reverse order of creation, with the device last.
    ~BoundPrimary() {
        ReleaseClipper(clipper);
        ReleaseSurface(primary);
        ReleaseDevice(device);
    }
};

// Writes `fill(x, y)` bytes into each pixel of a locked work surface.
template <typename Fill>
void Paint(DisplaySurface* surface, Fill fill) {
    // ASSERT needs a function returning void and leaves only Paint, so a caller carries on after a
    // failure here.
    SurfaceLock lock;
    ASSERT_TRUE(LockSurface(surface, &lock));
    // YUY2 takes two bytes a pixel: one luma byte, then a chroma byte shared with the neighbouring
    // pixel. BGRA takes four.
    const int32_t bytes = lock.format == SurfaceFormat::Yuy2 ? 2 : 4;
    // Rows are stepped by the pitch, which may be larger than the width times the bytes of a
    // pixel.
    for (int32_t y = 0; y < lock.height; ++y)
        for (int32_t x = 0; x < lock.width; ++x) fill(lock.pixels + y * lock.pitch + x * bytes, x, y);
    // The unlock is part of painting, as a surface that is still locked is refused by Blit.
    ASSERT_TRUE(UnlockSurface(surface));
}

TEST(SurfaceHalf, AOneToOneBlitOfAYuy2SurfaceIsTheImagingConversionAtItsPlace) {
    // The client sits at (100, 50) on the screen; the picture goes to client (5, 3).
    RecordingTarget target(64, 40, 100, 50);
    BoundPrimary screen(target.window());
    const int32_t w = 46, h = 30;
    DisplaySurface* work = CreateWorkSurface(screen.device, SurfaceFormat::Yuy2, w, h);
    ASSERT_NE(work, nullptr);
    // A tightly packed copy of the painted pixels, 92 bytes a row whatever the pitch of the
    // surface is, to feed the reference conversion.
    std::vector<uint8_t> yuyv(static_cast<size_t>(w) * 2 * h);
    Paint(work, [&](uint8_t* px, int32_t x, int32_t y) {
        // Luma stays within 16 to 235. Even columns carry the first chroma byte of a pair and odd
        // columns the second: with y up to 29 they run from 40 to 185 and from 200 down to 84, so
        // no cast wraps.
        px[0] = static_cast<uint8_t>(16 + (x * 7 + y * 3) % 220);
        px[1] = static_cast<uint8_t>(x % 2 == 0 ? 40 + y * 5 : 200 - y * 4);
        std::memcpy(&yuyv[(static_cast<size_t>(y) * w + x) * 2], px, 2);
    });
    std::vector<uint32_t> want(static_cast<size_t>(w) * h);
    // The processor variant is selected before the direct call to the conversion below.
    qn::imaging::SelectProcessorVariant();
    ASSERT_EQ(qn::imaging::YuyvToBgra(yuyv.data(), w * 2, reinterpret_cast<uint8_t*>(want.data()), w * 4, w, h, 255),
              0);

    ResetCounters();
    // The target rectangle is in screen coordinates. Less the client origin (100, 50) it covers
    // client columns 5 to 50 and rows 3 to 32, which fits in 64x40, so neither scaling nor
    // clipping takes part.
    ASSERT_TRUE(Blit(screen.primary, ScreenRect{105, 53, 105 + w, 53 + h}, work));
    ASSERT_EQ(target.presents.size(), 1u);
    const auto& p = target.last();
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 40);
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            // Pixels outside the picture must still be 0, which shows that the blit wrote nowhere
            // else.
            const bool inside = x >= 5 && x < 5 + w && y >= 3 && y < 3 + h;
            ASSERT_EQ(p.at(x, y), inside ? want[static_cast<size_t>(y - 3) * w + x - 5] : 0u) << x << "," << y;
        }
    EXPECT_EQ(GetCounters().blits, 1u);
    EXPECT_EQ(GetCounters().presents, 1u);
    ReleaseSurface(work);
}

TEST(SurfaceHalf, ABlitScalesByNearestPixelsAndIsClippedToTheClientArea) {
    RecordingTarget target(5, 4, 10, 20);
    BoundPrimary screen(target.window());
    DisplaySurface* work = CreateWorkSurface(screen.device, SurfaceFormat::Bgra32, 2, 2);
    ASSERT_NE(work, nullptr);
    const uint32_t colours[2][2] = {{0xFF000001u, 0xFF000002u}, {0xFF000003u, 0xFF000004u}};
    Paint(work, [&](uint8_t* px, int32_t x, int32_t y) { std::memcpy(px, &colours[y][x], 4); });
    // 2x2 doubled to 4x4 at client (-1, 1): the left column and the last row
    // fall outside the client.
    ASSERT_TRUE(Blit(screen.primary, ScreenRect{9, 21, 13, 25}, work));
    // Left 9 - 10 = -1 and top 21 - 20 = 1. Columns -1 and 0 take source column 0, columns 1 and 2
    // take source column 1, so the visible part reads 1, 2, 2. Rows 1 and 2 take source row 0 and
    // row 3 takes source row 1; row 4 lies below the client.
    const std::vector<uint32_t> want = {
        0,           0,           0,           0, 0,  //
        0xFF000001u, 0xFF000002u, 0xFF000002u, 0, 0,  //
        0xFF000001u, 0xFF000002u, 0xFF000002u, 0, 0,  //
        0xFF000003u, 0xFF000004u, 0xFF000004u, 0, 0,  //
    };
    EXPECT_EQ(target.last().pixels, want);

    // Shrunk to 1x1, the pixel under the centre.
    ASSERT_TRUE(Blit(screen.primary, ScreenRect{14, 20, 15, 21}, work));
    // Screen (14, 20) is client (4, 0). The centre of the single pixel maps to 0.5 * 2 = 1 on both
    // axes, which picks colours[1][1].
    EXPECT_EQ(target.last().at(4, 0), 0xFF000004u);
    // Wholly outside: nothing drawn, but the client is still presented.
    ASSERT_TRUE(Blit(screen.primary, ScreenRect{100, 100, 104, 104}, work));
    EXPECT_EQ(target.presents.size(), 3u);
    // The client surface keeps what earlier blits drew, so a blit that draws nothing presents the
    // same picture again.
    EXPECT_EQ(target.last().pixels, target.presents[1].pixels);
    ReleaseSurface(work);
}

TEST(SurfaceHalf, EachFaultHookIsSeenByTheCallsItNames) {
    RecordingTarget target(8, 8);
    BoundPrimary screen(target.window());
    DisplaySurface* work = CreateWorkSurface(screen.device, SurfaceFormat::Yuy2, 8, 8);
    ASSERT_NE(work, nullptr);
    const ScreenRect area{0, 0, 8, 8};
    SurfaceLock lock;
    {
        // The faults hold while the scope object lives. Each block ends its scope, so the calls
        // after it run without that fault.
        Faults f;
        f.failCreate = true;
        DisplayFaultScope scope(f);
        EXPECT_EQ(CreateDevice(), nullptr);
        EXPECT_EQ(CreatePrimarySurface(screen.device), nullptr);
        EXPECT_EQ(CreateWorkSurface(screen.device, SurfaceFormat::Bgra32, 4, 4), nullptr);
        EXPECT_EQ(CreateClipper(screen.device), nullptr);
    }
    {
        Faults f;
        f.failLock = true;
        DisplayFaultScope scope(f);
        EXPECT_FALSE(LockSurface(work, &lock));
    }
    {
        Faults f;
        f.failBlit = true;
        DisplayFaultScope scope(f);
        EXPECT_FALSE(Blit(screen.primary, area, work));
    }
    // The refused blit must not have reached the target's present callback.
    EXPECT_TRUE(target.presents.empty());

    // A lost work surface can be neither locked nor blitted until restored.
    LoseSurfaces(kLoseWorkSurfaces);
    // The mask chooses which kind of surface is lost, so the primary is untouched here.
    EXPECT_TRUE(IsSurfaceLost(work));
    EXPECT_FALSE(IsSurfaceLost(screen.primary));
    EXPECT_FALSE(LockSurface(work, &lock));
    EXPECT_FALSE(Blit(screen.primary, area, work));
    // A loss marks the surfaces that exist at that moment and is not a lasting state of the
    // device.
    DisplaySurface* fresh = CreateWorkSurface(screen.device, SurfaceFormat::Yuy2, 8, 8);
    EXPECT_FALSE(IsSurfaceLost(fresh)) << "a surface made after the loss";
    ReleaseSurface(fresh);
    {
        Faults f;
        f.failRestore = true;
        DisplayFaultScope scope(f);
        // A failed restore leaves the surface lost, so a user can try again later, as the next
        // call does.
        EXPECT_FALSE(RestoreSurface(work));
        EXPECT_TRUE(IsSurfaceLost(work));
    }
    EXPECT_TRUE(RestoreSurface(work));
    EXPECT_TRUE(Blit(screen.primary, area, work));

    LoseSurfaces(kLosePrimarySurfaces);
    EXPECT_TRUE(IsSurfaceLost(screen.primary));
    EXPECT_FALSE(Blit(screen.primary, area, work));
    EXPECT_TRUE(RestoreSurface(screen.primary));
    EXPECT_TRUE(Blit(screen.primary, area, work));
    // One present for the blit after each of the two restores; the refused blits added none.
    EXPECT_EQ(target.presents.size(), 2u);
    ReleaseSurface(work);
}

TEST(SurfaceHalf, BlitsNeedABoundUnlockedPictureAndAnAcceptedTarget) {
    RecordingTarget target(8, 8);
    DisplayDevice* device = CreateDevice();
    DisplaySurface* primary = CreatePrimarySurface(device);
    DisplaySurface* work = CreateWorkSurface(device, SurfaceFormat::Bgra32, 4, 4);
    DisplayClipper* clipper = CreateClipper(device);
    const ScreenRect area{0, 0, 4, 4};
    EXPECT_FALSE(Blit(primary, area, work)) << "no clipper: there is no screen to draw on";

    QnPreviewTarget spoilt = target.record;
    // The copy differs from the good record only in its version, so that alone must make the
    // binding fail.
    spoilt.version = 7;
    EXPECT_FALSE(BindClipper(clipper, &spoilt));
    EXPECT_FALSE(BindClipper(clipper, nullptr));
    ASSERT_TRUE(BindClipper(clipper, target.window()));
    EXPECT_FALSE(AttachClipper(work, clipper)) << "only a primary takes a clipper";
    ASSERT_TRUE(AttachClipper(primary, clipper));
    ReleaseClipper(clipper);  // the primary keeps its binding

    SurfaceLock lock;
    ASSERT_TRUE(LockSurface(work, &lock));
    // The pitch and the first pixel are both multiples of 16, so each row starts on a 16-byte
    // boundary.
    EXPECT_EQ(lock.pitch % 16, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lock.pixels) % 16, 0u);
    // The refused second lock leaves the first in force: one unlock succeeds below and the next
    // one fails.
    EXPECT_FALSE(LockSurface(work, &lock)) << "locked twice";
    EXPECT_FALSE(Blit(primary, area, work)) << "a locked surface";
    EXPECT_TRUE(UnlockSurface(work));
    EXPECT_FALSE(UnlockSurface(work));
    EXPECT_FALSE(LockSurface(primary, &lock)) << "the screen is not locked";
    // Left and right are both 2, so the width is 0 although the height is 4.
    EXPECT_FALSE(Blit(primary, ScreenRect{2, 2, 2, 6}, work)) << "an empty rectangle";
    EXPECT_FALSE(Blit(work, area, primary)) << "surfaces swapped";

    target.record.present = nullptr;  // the record turns bad after binding
    // The record is checked again at each blit and not just when it is bound. Once the callback is
    // back, the same binding works with no new call to BindClipper.
    EXPECT_FALSE(Blit(primary, area, work));
    target.record.present = &RecordingTarget::Present;
    ResetCounters();
    EXPECT_TRUE(Blit(primary, area, work));
    EXPECT_EQ(target.presents.size(), 1u);

    // Attaching null is a valid call that detaches, and the primary then has no screen to draw on
    // again.
    EXPECT_TRUE(AttachClipper(primary, nullptr));
    EXPECT_FALSE(Blit(primary, area, work)) << "detached";
    // A width of 0 and a height one above the limit are both refused with null.
    EXPECT_EQ(CreateWorkSurface(device, SurfaceFormat::Yuy2, 0, 4), nullptr);
    EXPECT_EQ(CreateWorkSurface(device, SurfaceFormat::Yuy2, 4, kMaxClientSide + 1), nullptr);
    // Counted since the reset above: the accepted blit is in, the one refused after detaching is
    // not.
    EXPECT_EQ(GetCounters().blits, 1u);
    ReleaseSurface(work);
    ReleaseSurface(primary);
    ReleaseDevice(device);
}

}  // namespace
