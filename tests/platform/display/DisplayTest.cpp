// The display layer's window half: preview target records, device contexts,
// bitmaps drawn into them and the present on release; the public record as C
// code sees it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/display/Display.h"
#include "sdk/api/Vq8800playPreview.h"
#include "tests/imaging/fixtures/ImagingFixtures.h"
#include "tests/support/PreviewTargetFixture.h"

extern "C" {
// These two are defined in PreviewHeaderFromC.c. No header declares them for both sides, so the
// signatures here must be kept in step with that file by hand, and C linkage hides a mismatch from
// the linker.
uint32_t PreviewTargetSizeFromC(void);
void MakePreviewTargetFromC(QnPreviewTarget* target, int32_t* presented);
}

namespace {

using namespace qn::display;
using qn::imaging::testing::GuardedBuffer;
using qn::imaging::testing::GuardSide;

using Target = qn::test::RecordingTarget;

TEST(DisplayTargets, RecordsAreCheckedFieldByField) {
    Target t(4, 3);
    TargetRecord copy;
    ASSERT_EQ(ReadTarget(&t.record, &copy), TargetStatus::Ok);
    EXPECT_EQ(copy.clientWidth, 4);
    EXPECT_EQ(copy.clientHeight, 3);
    EXPECT_EQ(copy.user, &t);
    EXPECT_EQ(ReadTarget(nullptr, &copy), TargetStatus::NullWindow);
    const struct {
        TargetStatus status;
        void (*spoil)(QnPreviewTarget&);
    } cases[] = {
        {TargetStatus::UnknownSize, [](QnPreviewTarget& r) { r.size = 0; }},
        {TargetStatus::UnknownSize, [](QnPreviewTarget& r) { r.size += 4; }},
        {TargetStatus::UnknownVersion, [](QnPreviewTarget& r) { r.version = 0; }},
        {TargetStatus::UnknownFormat, [](QnPreviewTarget& r) { r.pixelFormat = 0; }},
        {TargetStatus::NoPresent, [](QnPreviewTarget& r) { r.present = nullptr; }},
        {TargetStatus::BadClientSize, [](QnPreviewTarget& r) { r.clientHeight = -2; }},
        {TargetStatus::BadClientSize, [](QnPreviewTarget& r) { r.clientWidth = kMaxClientSide + 1; }},
    };
    // Each case starts from a new copy of the good record, so a refusal can come only from the one
    // field that was spoilt. GetDC has to refuse the same records that ReadTarget refuses.
    for (const auto& c : cases) {
        QnPreviewTarget spoilt = t.record;
        c.spoil(spoilt);
        EXPECT_EQ(ReadTarget(&spoilt, nullptr), c.status);
        EXPECT_EQ(GetDC(&spoilt), nullptr);
    }
}

TEST(DisplayTargets, ARecordIsNotReadPastTheSizeItDeclares) {
    // Only the size field lies before a guard page: a record that says it is
    // four bytes long is refused without reading further.
    GuardedBuffer memory(sizeof(uint32_t), GuardSide::End);
    // The declared size matches the memory that is really there, so reading the version or any
    // later field would run into the guard page and crash the test.
    const uint32_t size = 4;
    std::memcpy(memory.data(), &size, sizeof size);
    EXPECT_EQ(ReadTarget(memory.data(), nullptr), TargetStatus::UnknownSize);
    EXPECT_EQ(GetDC(memory.data()), nullptr);
}

TEST(DisplayTargets, TheRecordMadeByCCodeIsTheOneThisLayerReads) {
    EXPECT_EQ(PreviewTargetSizeFromC(), sizeof(QnPreviewTarget));
    // The record holds indeterminate values until the C function runs QnPreviewTargetInit on it.
    QnPreviewTarget record;
    int32_t presented = 0;
    MakePreviewTargetFromC(&record, &presented);
    TargetRecord copy;
    ASSERT_EQ(ReadTarget(&record, &copy), TargetStatus::Ok);
    EXPECT_EQ(copy.screenX, 100);
    EXPECT_EQ(copy.screenY, 200);
    DeviceContext* dc = GetDC(&record);
    ASSERT_NE(dc, nullptr);
    const uint32_t pixel = 0xFF123456u;
    BitmapHeader header;
    header.width = 1;
    // A negative height means that rows are stored top-down. With a single row both orders give
    // the same picture.
    header.height = -1;
    EXPECT_EQ(DrawBitmap(dc, 0, 0, header, &pixel), 1);
    ReleaseDC(&record, dc);
    // The C callback packs width, height and stride / 4 into one number: 70000 + 300 + 7 = 70307.
    // The last 7 means a stride of 28 bytes, so the rows arrive without padding.
    EXPECT_EQ(presented, 7 * 10000 + 3 * 100 + 7);
    ForgetTarget(&record);
}

TEST(WindowHalf, BottomUpBitmapsAreTurnedAndOnlyDrawnContextsPresent) {
    Target t(3, 3);
    // The counters are shared by the whole process, so they are cleared before the exact counts
    // below are checked.
    ResetCounters();
    // Rows stored bottom-up: memory row 0 is the picture's last row.
    const uint32_t rows[2][2] = {{1, 2}, {3, 4}};
    BitmapHeader header;
    header.width = 2;
    header.height = 2;
    DeviceContext* dc = GetDC(&t.record);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(DrawBitmap(dc, 1, 1, header, rows), 2);
    ReleaseDC(&t.record, dc);
    ASSERT_EQ(t.presents.size(), 1u);
    // The positive height turns the rows: {3, 4} is the top row of the picture and lands at client
    // row 1, columns 1 and 2, which are indexes 4 and 5. {1, 2} follows at indexes 7 and 8.
    EXPECT_EQ(t.presents[0].pixels, (std::vector<uint32_t>{0, 0, 0, 0, 3, 4, 0, 1, 2}));

    dc = GetDC(&t.record);
    ReleaseDC(&t.record, dc);
    EXPECT_EQ(t.presents.size(), 1u) << "no drawing, no present";
    dc = GetDC(&t.record);
    header.bitCount = 24;
    // A refused format gives -1, whereas a valid bitmap that is clipped away entirely gives 0
    // lines. The second kind still counts as a drawing and makes the release present.
    EXPECT_EQ(DrawBitmap(dc, 0, 0, header, rows), -1);
    header.bitCount = 32;
    EXPECT_EQ(DrawBitmap(dc, 5, 5, header, rows), 0) << "drawn wholly outside: a drawing all the same";
    ReleaseDC(&t.record, dc);
    EXPECT_EQ(t.presents.size(), 2u);
    // Three contexts were handed out but only two presented, because the second was released
    // undrawn.
    EXPECT_EQ(GetCounters().deviceContexts, 3u);
    EXPECT_EQ(GetCounters().presents, 2u);
    EXPECT_EQ(TargetCount(), 1u);
    // The layer's entry for a target outlives the release of its contexts, so it has to be
    // forgotten before the record itself goes away.
    ForgetTarget(&t.record);
    EXPECT_EQ(TargetCount(), 0u);
}

TEST(WindowHalf, AnEmptyClientAreaHandsOutAContextAndPresentsNothing) {
    Target t(0, 0);
    DeviceContext* dc = GetDC(&t.record);
    ASSERT_NE(dc, nullptr);
    const uint32_t pixel = 1;
    BitmapHeader header;
    header.width = 1;
    header.height = -1;
    // The bitmap is valid, so the result is 0 lines and not -1, and the release then has nothing
    // to present.
    EXPECT_EQ(DrawBitmap(dc, 0, 0, header, &pixel), 0);
    ReleaseDC(&t.record, dc);
    EXPECT_TRUE(t.presents.empty());
}

TEST(WindowHalf, DrawingsFromTwoThreadsIntoOneTargetNeverInterleave) {
    constexpr int32_t kSide = 32;
    struct Shared {
        QnPreviewTarget record;
        std::atomic<int> torn{0};
        std::atomic<int> presents{0};
    } shared;
    QnPreviewTargetInit(&shared.record);
    shared.record.clientWidth = kSide;
    shared.record.clientHeight = kSide;
    shared.record.user = &shared;
    // A lambda without captures is needed to convert to the plain function pointer, so the state
    // arrives through user. The counts are atomic because presents can come from either drawing
    // thread.
    shared.record.present = [](void* user, const void* pixels, int32_t width, int32_t height, int32_t) {
        auto* s = static_cast<Shared*>(user);
        const auto* px = static_cast<const uint32_t*>(pixels);
        // Each drawer fills the whole 32x32 client with one colour. A pixel that differs from the
        // first one therefore means that two drawings were mixed in one present.
        for (int32_t i = 1; i < width * height; ++i)
            if (px[i] != px[0]) {
                ++s->torn;
                break;
            }
        ++s->presents;
    };
    auto drawer = [&](uint32_t colour) {
        std::vector<uint32_t> picture(kSide * kSide, colour);
        BitmapHeader header;
        header.width = kSide;
        header.height = -kSide;
        for (int i = 0; i < 200; ++i) {
            DeviceContext* dc = GetDC(&shared.record);
            // A failed assertion leaves only this lambda, and the total of presents then falls
            // short of 400.
            ASSERT_NE(dc, nullptr);
            DrawBitmap(dc, 0, 0, header, picture.data());
            ReleaseDC(&shared.record, dc);
        }
    };
    std::thread a(drawer, 0xFF0000FFu), b(drawer, 0xFFFF0000u);
    // Both threads must have ended before the counts are final and before the record is forgotten.
    a.join();
    b.join();
    // Two threads with 200 rounds each, and one present for each release.
    EXPECT_EQ(shared.presents.load(), 400);
    EXPECT_EQ(shared.torn.load(), 0);
    ForgetTarget(&shared.record);
}

}  // namespace
