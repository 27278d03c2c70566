// Preview surfaces on headless targets: a picture shown through the YUY2
// surface and through the software path, each with its crop; the safe-margin
// frame; lost surfaces, re-creations and the fall back to the software path;
// the software path's buffers; bars laid over a picture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "platform/display/Display.h"
#include "sdk/engine/AudioLevelMeter.h"
#include "sdk/engine/DirectDrawPreview.h"
#include "tests/support/PreviewTargetFixture.h"

namespace {

using qn::display::Faults;
using qn::test::DisplayFaultScope;
using qn::test::RecordingTarget;

constexpr int32_t kW = 720;
constexpr int32_t kH = 576;

// BGRA of a YUYV row (alpha 255), in the processor variant the kit selects.
std::vector<uint32_t> Converted(const std::vector<uint8_t>& row) {
    qn::imaging::SelectProcessorVariant();
    const int32_t width = static_cast<int32_t>(row.size() / 2);
    std::vector<uint32_t> out(static_cast<size_t>(width));
    EXPECT_EQ(qn::imaging::YuyvToBgra(row.data(), width * 2, reinterpret_cast<uint8_t*>(out.data()), width * 4, width,
                                      1, 255),
              0);
    return out;
}

// A 720 x 576 picture whose columns each have their own luma from row 3 on
// (so the line filter leaves rows 4 .. 575 as they are) under one chroma (so
// scaling at 1:1 keeps it); rows 0 .. 2 are white, so that a crop that keeps
// them shows.
struct ColumnPicture {
    std::vector<uint8_t> row;    // one row of the columns' colours
    std::vector<uint8_t> frame;  // the picture
    std::vector<uint32_t> bgra;  // the row converted

    ColumnPicture() : row(kW * 2), frame(static_cast<size_t>(kW) * kH * 2) {
        for (int32_t pair = 0; pair < kW / 2; ++pair) {
            uint8_t* p = &row[pair * 4];
            p[0] = static_cast<uint8_t>(16 + pair * 3 % 200);
            p[1] = 90;
            p[2] = static_cast<uint8_t>(p[0] + 1);
            p[3] = 170;
        }
        const uint8_t white[4] = {235, 128, 235, 128};
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW * 2; x += 4)
                std::memcpy(&frame[static_cast<size_t>(y) * kW * 2 + x], y < 3 ? white : &row[x], 4);
        bgra = Converted(row);
    }
    const uint8_t* data() const { return frame.data(); }

    // Every pixel of the present is the column colour of picture column x + left.
    void ExpectShown(const qn::test::Presented& p, int32_t width, int32_t height, int32_t left) const {
        ASSERT_EQ(p.width, width);
        ASSERT_EQ(p.height, height);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) ASSERT_EQ(p.at(x, y), bgra[x + left]) << x << "," << y;
    }
};

// The display layer makes no devices or surfaces: only the software path draws.
Faults NoSurfaces() {
    Faults f;
    f.failCreate = true;
    return f;
}

// A kind-1 preview of 720 x 576 pictures bound to the target (unless the
// display layer fails the surfaces), with software buffers for the area.
std::unique_ptr<CDirectDrawPreview> BoundPreview(RecordingTarget& target, int32_t areaWidth, int32_t areaHeight) {
    auto preview = std::make_unique<CDirectDrawPreview>();
    const uint32_t expected = qn::display::GetFaults().failCreate ? 0u : 1u;
    EXPECT_EQ(preview->Create(CDirectDrawPreview::kKindYuy2, kW, kH), expected);
    EXPECT_EQ(preview->SetWindow(target.window()), expected);
    auto work = CDirectDrawPreview::MakeGdiWork(areaWidth, areaHeight);
    EXPECT_NE(work, nullptr);
    preview->SwapGdiWork(work);
    EXPECT_EQ(work, nullptr) << "no buffers before";
    return preview;
}

TEST(PreviewSurfaces, AYuy2SurfaceShowsThePictureOneToOneLessItsBorders) {
    ColumnPicture picture;
    RecordingTarget target(704, 568, 40, 30);
    auto preview = BoundPreview(target, 704, 568);
    ASSERT_EQ(preview->IsReady(), 1u);
    qn::display::ResetCounters();
    ASSERT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 704, 568), 1u);
    ASSERT_EQ(target.presents.size(), 1u);
    EXPECT_EQ(qn::display::GetCounters().blits, 1u);
    picture.ExpectShown(target.last(), 704, 568, CDirectDrawPreview::kSurfaceCropX);
}

TEST(PreviewSurfaces, SafeMarginsDrawnIntoThePictureReachThePresentExactly) {
    // A black picture: 7 % of 720 x 576 gives margins of 50 and 40 and an inner
    // frame of 620 x 496, two pixels thick.
    std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH * 2);
    for (size_t i = 0; i < frame.size(); i += 4) std::memcpy(&frame[i], "\x10\x80\x10\x80", 4);
    ASSERT_EQ(CDirectDrawPreview::DrawSafeMargins(frame.data(), kW, kH), 1u);
    RecordingTarget target(704, 568);
    auto preview = BoundPreview(target, 704, 568);
    ASSERT_EQ(preview->ShowFrame(target.window(), frame.data(), 0, 0, 704, 568), 1u);

    const uint32_t pattern = CDirectDrawPreview::kSafeMarginPattern;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&pattern);
    const uint32_t line = Converted({bytes[0], bytes[1], bytes[2], bytes[3]})[0];
    const uint32_t black = Converted({0x10, 0x80, 0x10, 0x80})[0];
    ASSERT_NE(line, black);
    const auto& p = target.last();
    for (int32_t frameRow = 43; frameRow <= 532; ++frameRow) {
        const int32_t y = frameRow - CDirectDrawPreview::kSurfaceCropY;
        for (int32_t frameColumn : {50, 51, 668, 669})
            ASSERT_EQ(p.at(frameColumn - CDirectDrawPreview::kSurfaceCropX, y), line) << frameColumn << "," << frameRow;
        for (int32_t frameColumn : {49, 52, 667, 670})
            ASSERT_EQ(p.at(frameColumn - CDirectDrawPreview::kSurfaceCropX, y), black)
                << frameColumn << "," << frameRow;
    }
}

TEST(PreviewSurfaces, ALostWorkSurfaceSkipsOnePictureOrIsRecreated) {
    ColumnPicture picture;
    RecordingTarget target(704, 568);
    for (bool restores : {true, false}) {
        SCOPED_TRACE(restores ? "restore works" : "restore fails");
        target.presents.clear();
        auto preview = BoundPreview(target, 704, 568);
        qn::display::ResetCounters();
        qn::display::LoseSurfaces(qn::display::kLoseWorkSurfaces);
        {
            Faults f;
            f.failRestore = !restores;
            DisplayFaultScope scope(f);
            EXPECT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 704, 568), 1u);
        }
        EXPECT_TRUE(target.presents.empty()) << "the picture is skipped";
        EXPECT_EQ(qn::display::GetCounters().workCreates, restores ? 0u : 1u);
        EXPECT_EQ(preview->RecreationCount(), restores ? 0u : 1u);
        EXPECT_EQ(preview->BoundWindow(), target.window());

        ASSERT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 704, 568), 1u);
        ASSERT_EQ(target.presents.size(), 1u);
        EXPECT_EQ(qn::display::GetCounters().blits, 1u);
        EXPECT_EQ(preview->RecreationCount(), 0u) << "a blit ends the run of re-creations";
    }
    // A lost primary is restored (the picture skipped) or re-creates the set.
    auto preview = BoundPreview(target, 704, 568);
    qn::display::ResetCounters();
    qn::display::LoseSurfaces(qn::display::kLosePrimarySurfaces);
    {
        Faults f;
        f.failRestore = true;
        DisplayFaultScope scope(f);
        EXPECT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 704, 568), 1u);
    }
    EXPECT_EQ(qn::display::GetCounters().primaryCreates, 1u);
    EXPECT_EQ(qn::display::GetCounters().blits, 0u);
}

TEST(PreviewSurfaces, ABlitFailingForGoodRecreatesElevenTimesThenTheSoftwarePathShowsItsCrop) {
    ColumnPicture picture;
    RecordingTarget target(688, 560);
    auto preview = BoundPreview(target, 688, 560);
    qn::display::ResetCounters();
    Faults f;
    f.failBlit = true;
    DisplayFaultScope scope(f);
    for (uint32_t i = 1; i <= CDirectDrawPreview::kMaxRecreations; ++i) {
        ASSERT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 688, 560), 1u) << "re-creation " << i;
        ASSERT_EQ(preview->RecreationCount(), i);
    }
    EXPECT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 688, 560), 0u);
    EXPECT_EQ(preview->IsReady(), 0u);
    EXPECT_EQ(qn::display::GetCounters().workCreates, 11u);
    EXPECT_TRUE(target.presents.empty());

    // Now through the software path: the part from (8, 4), 688 x 560, one to one.
    ASSERT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 688, 560), 1u);
    ASSERT_EQ(target.presents.size(), 1u);
    EXPECT_EQ(qn::display::GetCounters().deviceContexts, 1u);
    picture.ExpectShown(target.last(), 688, 560, CDirectDrawPreview::kGdiCropLeft);
}

TEST(PreviewSurfaces, AnAreaOutsideTheClientDrawsNothingAndTheNextOneDraws) {
    ColumnPicture picture;
    RecordingTarget target(704, 568);
    auto preview = BoundPreview(target, 704, 568);
    const struct {
        int32_t x, y, w, h;
    } outside[] = {{1, 0, 704, 568},  {0, 1, 704, 568}, {-1, 0, 600, 400},
                   {0, -1, 600, 400}, {704, 0, 1, 1},   {0, 0, 0, 568}};
    for (const auto& a : outside)
        EXPECT_EQ(preview->ShowFrame(target.window(), picture.data(), a.x, a.y, a.w, a.h), 0u) << a.x << "," << a.y;
    EXPECT_TRUE(target.presents.empty());
    EXPECT_EQ(preview->IsReady(), 1u) << "no re-creation for a misplaced area";
    EXPECT_EQ(preview->RecreationCount(), 0u);
    EXPECT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 704, 568), 1u);
    EXPECT_EQ(target.presents.size(), 1u);
}

TEST(PreviewSurfaces, WithoutSurfacesOrForAnotherWindowTheSoftwarePathDraws) {
    ColumnPicture picture;
    RecordingTarget target(688, 560);
    RecordingTarget other(688, 560);
    {
        DisplayFaultScope scope(NoSurfaces());
        auto preview = BoundPreview(target, 688, 560);
        EXPECT_EQ(preview->IsReady(), 0u);
        EXPECT_EQ(preview->BoundWindow(), nullptr);
        ASSERT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 688, 560), 1u);
        picture.ExpectShown(target.last(), 688, 560, CDirectDrawPreview::kGdiCropLeft);
    }
    auto preview = BoundPreview(target, 688, 560);
    qn::display::ResetCounters();
    EXPECT_EQ(preview->Draw(other.window(), picture.data(), 0, 0, 688, 560), 0u) << "not the bound window";
    ASSERT_EQ(preview->ShowFrame(other.window(), picture.data(), 0, 0, 688, 560), 1u);
    EXPECT_EQ(qn::display::GetCounters().blits, 0u);
    picture.ExpectShown(other.last(), 688, 560, CDirectDrawPreview::kGdiCropLeft);
    EXPECT_EQ(preview->ShowFrame(nullptr, picture.data(), 0, 0, 688, 560), 0u);
    EXPECT_EQ(preview->ShowFrame(target.window(), nullptr, 0, 0, 688, 560), 0u);
}

TEST(PreviewSurfaces, TheSoftwarePathFillsTheLargestAreaFromItsOwnBuffers) {
    ColumnPicture picture;
    RecordingTarget target(3000, 2000);
    DisplayFaultScope scope(NoSurfaces());
    auto preview = BoundPreview(target, 3000, 2000);
    ASSERT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 3000, 2000), 1u);
    ASSERT_EQ(target.presents.size(), 1u);
    EXPECT_EQ(target.last().width, 3000);
    EXPECT_EQ(target.last().height, 2000);
    // Scaled up about 4.36 times from column 8: the left edge shows column 8,
    // the right edge the last column of the part (695).
    EXPECT_EQ(target.last().at(0, 1000), picture.bgra[8]);
    EXPECT_EQ(target.last().at(2999, 1000), picture.bgra[695]);
}

TEST(PreviewSurfaces, SoftwareBuffersThatCannotBeHadLeaveTheOldOnes) {
    ColumnPicture picture;
    RecordingTarget target(688, 560);
    DisplayFaultScope scope(NoSurfaces());
    auto preview = BoundPreview(target, 688, 560);
    CDirectDrawPreview::ReplaceWorkAllocator([](std::size_t, std::size_t) -> void* { return nullptr; });
    auto larger = CDirectDrawPreview::MakeGdiWork(1376, 1120);
    CDirectDrawPreview::ReplaceWorkAllocator(nullptr);
    EXPECT_EQ(larger, nullptr);
    EXPECT_EQ(CDirectDrawPreview::MakeGdiWork(3001, 10), nullptr);
    EXPECT_EQ(CDirectDrawPreview::MakeGdiWork(10, -1), nullptr);
    // The old buffers draw the old area; a larger one would not fit them.
    EXPECT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 1376, 1120), 0u);
    EXPECT_TRUE(target.presents.empty());
    ASSERT_EQ(preview->ShowFrame(target.window(), picture.data(), 0, 0, 688, 560), 1u);
    picture.ExpectShown(target.last(), 688, 560, CDirectDrawPreview::kGdiCropLeft);

    CDirectDrawPreview bare;
    EXPECT_EQ(bare.ShowFrame(target.window(), picture.data(), 0, 0, 688, 560), 0u) << "no buffers at all";
}

TEST(PreviewSurfaces, BarsAreLaidOverAPictureOnlyForTheMetersGiven) {
    std::vector<uint8_t> frame(static_cast<size_t>(kW) * 480 * 2, 0x80);
    const auto before = frame;
    EXPECT_EQ(CDirectDrawPreview::DrawBars(frame.data(), kW, 480, nullptr, nullptr), 1u);
    EXPECT_EQ(frame, before);

    CAudioLevelMeter left, right;
    ASSERT_EQ(left.Configure(1, 5, nullptr), 1u);
    ASSERT_EQ(right.Configure(2, 6, nullptr), 1u);
    // Bottom-aligned on 480 lines: rows 309 .. 478; a coloured row near the
    // bottom of the rising bar, one near the top of the hanging one.
    for (int draw = 0; draw < 8; ++draw) {
        left.SetLevel(255);
        right.SetLevel(255);
        ASSERT_EQ(CDirectDrawPreview::DrawBars(frame.data(), kW, 480, &left, draw % 2 == 0 ? &right : nullptr), 1u);
    }
    auto changed = [&](int32_t x, int32_t y) {
        const size_t at = (static_cast<size_t>(y) * kW + x) * 2;
        return std::memcmp(&frame[at], &before[at], 2) != 0;
    };
    EXPECT_TRUE(changed(16, 309 + 155));
    EXPECT_TRUE(changed(32, 309 + 1));
    EXPECT_FALSE(changed(24, 309 + 155)) << "right of the left bar";
    EXPECT_FALSE(changed(16, 479));
    EXPECT_EQ(left.ShownLevel(), 255u);
    EXPECT_EQ(right.ShownLevel(), 0u) << "the right bar drew every other time only";

    CAudioLevelMeter window;
    EXPECT_EQ(CDirectDrawPreview::DrawBars(frame.data(), kW, 480, &window, nullptr), 0u) << "a window bar";
}

}  // namespace
