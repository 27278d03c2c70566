// Media types: deep copies, partial matching, and the bitmap size rule.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/com/ComTestFixture.h"

namespace {

// Builds complete video types with VideoType and checks how they behave when copied, compared and
// partly specified. VideoType's format block is a VIDEOINFOHEADER with its image size worked out
// by GetBitmapSize, the function the last test checks alone on bare headers. The copy test reads
// the count of task memory blocks before it makes any type and again once the inner scope has
// destroyed them, so everything allocated there has to be freed within that scope.
CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bits) {
    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biBitCount = bits;
    // Width, height and bit count have to be set by now, as the size comes from them: 720 x 576 at
    // 16 bits gives 1440 * 576 = 829440.
    info->bmiHeader.biSizeImage = GetBitmapSize(&info->bmiHeader);
    type.SetSampleSize(info->bmiHeader.biSizeImage);
    return type;
}

TEST(MediaType, CopiesAreDeepAndBalanced) {
    const std::size_t blocks = qn::com::TaskMemoryBlocksInUse();
    bool released = false;
    {
        CMediaType original = VideoType(MEDIASUBTYPE_YUY2, 720, 576, 16);
        // The object is born with one reference, and the type takes it over without an AddRef; its
        // destructor gives it back.
        original.pUnk = new qn::com::test::CountedUnknown(&released);

        CMediaType copy(original);
        EXPECT_TRUE(copy == original);
        EXPECT_NE(copy.Format(), original.Format());
        EXPECT_EQ(original.pUnk, copy.pUnk);
        // One reference for each type: a copy duplicates the format block but shares the unknown.
        EXPECT_EQ(qn::com::test::RefsOf(original.pUnk), 2u);
        // Changing the original's block leaves the copy as it was.
        reinterpret_cast<VIDEOINFOHEADER*>(original.Format())->bmiHeader.biWidth = 352;
        EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(copy.Format())->bmiHeader.biWidth, 720);
        EXPECT_FALSE(copy == original);

        AM_MEDIA_TYPE* made = CreateMediaType(&copy);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(std::memcmp(made->pbFormat, copy.Format(), copy.FormatLength()), 0);
        // Has to give back the structure, its format block and its reference on pUnk, or the
        // counts checked further down would be too high.
        DeleteMediaType(made);

        CMediaType assigned;
        assigned = static_cast<const AM_MEDIA_TYPE&>(copy);
        CMediaType moved(std::move(assigned));
        // A move hands over the block and the reference, so the emptied source has nothing left to
        // free a second time.
        EXPECT_EQ(assigned.Format(), nullptr);
        EXPECT_EQ(assigned.pUnk, nullptr);
        EXPECT_TRUE(moved == copy);
        moved = moved;  // self-assignment keeps the type
        EXPECT_TRUE(moved == copy);
        // One each for original, copy and moved; assigned gave its own away.
        EXPECT_EQ(qn::com::test::RefsOf(original.pUnk), 3u);
    }
    EXPECT_TRUE(released);
    EXPECT_EQ(qn::com::TaskMemoryBlocksInUse(), blocks);
}

TEST(MediaType, PartialTypesMatchOnTheFieldsTheyGive) {
    const CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, 720, 576, 16);
    // Shares all three GUIDs with yuy2 and differs only in what follows from its dimensions, so a
    // match has to look past the GUIDs.
    const CMediaType otherSize = VideoType(MEDIASUBTYPE_YUY2, 352, 288, 16);
    CMediaType major(&MEDIATYPE_Video);
    CMediaType majorSub(&MEDIATYPE_Video);
    majorSub.SetSubtype(&MEDIASUBTYPE_YUY2);
    CMediaType formatOnly;
    formatOnly.SetFormatType(&FORMAT_VideoInfo);
    CMediaType audio(&MEDIATYPE_Audio);
    CMediaType uyvy(&MEDIATYPE_Video);
    uyvy.SetSubtype(&MEDIASUBTYPE_UYVY);
    CMediaType otherFormat = majorSub;
    otherFormat.SetFormatType(&FORMAT_VideoInfo2);
    const CMediaType empty;

    struct Row {
        const char* partial;
        const CMediaType* type;
        bool matches;
    } rows[] = {
        {"null", nullptr, true},
        {"empty", &empty, true},
        {"major", &major, true},
        {"major and subtype", &majorSub, true},
        {"format type only", &formatOnly, true},
        {"the full type", &yuy2, true},
        {"another major", &audio, false},
        {"another subtype", &uyvy, false},
        {"another format type", &otherFormat, false},
        {"the same type, another format block", &otherSize, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(yuy2.MatchesPartial(row.type), row.matches) << row.partial;
    }
    EXPECT_TRUE(major.IsPartiallySpecified());
    EXPECT_TRUE(majorSub.IsPartiallySpecified());  // no format type
    EXPECT_FALSE(yuy2.IsPartiallySpecified());
}

// Each row takes width * bits rounded up to 32 bits, times the height without its sign: 3 x 2 at
// 24 bits is 72 bits, padded to 96, so 12 bytes * 2 = 24. A negative width, or a size too large
// for the result, gives 0.
TEST(MediaType, BitmapSizeRowsAreRoundedToFourBytes) {
    struct Row {
        LONG width;
        LONG height;
        WORD bits;
        DWORD size;
    } rows[] = {
        {720, 576, 16, 829440}, {720, -576, 16, 829440}, {1920, 1080, 16, 4147200}, {3, 2, 24, 24},
        {1, 1, 1, 4},           {360, 288, 12, 155520},  {-720, 576, 16, 0},        {0x7FFFFFFF, 0x7FFFFFFF, 32, 0},
    };
    for (const Row& row : rows) {
        BITMAPINFOHEADER header{};
        header.biWidth = row.width;
        header.biHeight = row.height;
        header.biBitCount = row.bits;
        EXPECT_EQ(GetBitmapSize(&header), row.size) << row.width << "x" << row.height << "x" << row.bits;
    }
}

}  // namespace
