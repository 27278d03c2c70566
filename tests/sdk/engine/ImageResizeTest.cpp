// The resize and conversion helpers, checked on the calls they make to the
// image primitives (a recorder replaces them), and once through the real ones.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/ImagePrimitives.h"
#include "sdk/engine/ImagePrimitiveCalls.h"
#include "sdk/engine/ImageProcess.h"
#include "tests/sdk/engine/ImageProcessFixture.h"

namespace {

using namespace qn::engine::testing;

struct ResizeCall {
    bool bgra;
    const uint8_t* src;
    int32_t srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth, roiHeight;
    uint8_t* dst;
    int32_t dstStep, dstWidth, dstHeight;
    double xFactor, yFactor;
    int32_t kind;
};

struct Recorder {
    std::vector<ResizeCall> resizes;
    // Pointers and integers are widened to one type so that a whole call compares with a single
    // equality. A YUYV to BGRA call has seven entries, the last being alpha, and the opposite
    // direction has six.
    std::vector<std::vector<int64_t>> conversions;
    int selects = 0;
    std::vector<int32_t> statuses;  // returned in turn; 0 once used up
    // Each resize or conversion takes one status from the front. With {0, -6} the first call
    // succeeds, the second fails and later ones succeed again.
    int32_t Next() {
        if (statuses.empty()) return 0;
        const int32_t s = statuses.front();
        statuses.erase(statuses.begin());
        return s;
    }
};
// The call table holds plain function pointers, which cannot carry state, so the recorder is
// reached through this global.
Recorder* gRecorder = nullptr;

// The comma expression counts the call and returns 0. It takes nothing from the queued statuses,
// which stay reserved for the resizes and conversions.
int32_t RecordSelect() { return ++gRecorder->selects, 0; }

// The template argument makes two functions with the same signature, and the stored flag tells
// which of them was called.
template <bool Bgra>
int32_t RecordResize(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcStep, int32_t roiX,
                     int32_t roiY, int32_t roiWidth, int32_t roiHeight, uint8_t* dst, int32_t dstStep, int32_t dstWidth,
                     int32_t dstHeight, double xFactor, double yFactor, int32_t kind) {
    gRecorder->resizes.push_back({Bgra, src, srcWidth, srcHeight, srcStep, roiX, roiY, roiWidth, roiHeight, dst,
                                  dstStep, dstWidth, dstHeight, xFactor, yFactor, kind});
    return gRecorder->Next();
}

int32_t RecordYuyvToBgra(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                         int32_t height, uint8_t alpha) {
    gRecorder->conversions.push_back(
        {reinterpret_cast<intptr_t>(src), srcStep, reinterpret_cast<intptr_t>(dst), dstStep, width, height, alpha});
    return gRecorder->Next();
}

int32_t RecordBgraToYuyv(const uint8_t* src, int32_t srcStep, uint8_t* dst, int32_t dstStep, int32_t width,
                         int32_t height) {
    gRecorder->conversions.push_back(
        {reinterpret_cast<intptr_t>(src), srcStep, reinterpret_cast<intptr_t>(dst), dstStep, width, height});
    return gRecorder->Next();
}

// The entries are matched by position. The two resize functions have the same type, so swapping
// them would still compile and only the bgra checks would notice.
const qn::engine::ImagePrimitiveCalls kRecorderCalls = {&RecordSelect, &RecordResize<false>, &RecordResize<true>,
                                                        &RecordYuyvToBgra, &RecordBgraToYuyv};

class ResizeHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        gRecorder = &recorder;
        qn::engine::ReplaceImagePrimitives(&kRecorderCalls);
    }
    void TearDown() override {
        qn::engine::ReplaceImagePrimitives(nullptr);
        gRecorder = nullptr;
    }
    Recorder recorder;
    std::vector<uint8_t> src = std::vector<uint8_t>(16);
    std::vector<uint8_t> dst = std::vector<uint8_t>(16);
};

TEST_F(ResizeHelpers, FieldModeResizesEachFieldAtTwiceThePitch) {
    ASSERT_EQ(CImageProcess::ResizeYuyvRect(src.data(), 720, 576, 1440, Rect(0, 0, 720, 576), dst.data(), 1440, 720,
                                            576, 1, 2),
              1u);
    EXPECT_EQ(recorder.selects, 1);
    ASSERT_EQ(recorder.resizes.size(), 2u);
    // Field 1 starts one row down, at byte 1440. Both fields step 2880 bytes, which skips the
    // other field's rows, and each holds half of the 576 rows. The factors stay 1.0 because source
    // and destination are halved alike.
    for (int field = 0; field < 2; ++field) {
        const ResizeCall& c = recorder.resizes[field];
        SCOPED_TRACE(field);
        EXPECT_FALSE(c.bgra);
        EXPECT_EQ(c.src, src.data() + field * 1440);
        EXPECT_EQ(c.dst, dst.data() + field * 1440);
        EXPECT_EQ(c.srcWidth, 720);
        EXPECT_EQ(c.srcHeight, 288);
        EXPECT_EQ(c.srcStep, 2880);
        EXPECT_EQ(c.roiWidth, 720);
        EXPECT_EQ(c.roiHeight, 288);
        EXPECT_EQ(c.dstStep, 2880);
        EXPECT_EQ(c.dstWidth, 720);
        EXPECT_EQ(c.dstHeight, 288);
        EXPECT_DOUBLE_EQ(c.xFactor, 1.0);
        EXPECT_DOUBLE_EQ(c.yFactor, 1.0);
        EXPECT_EQ(c.kind, 2);
    }
}

TEST_F(ResizeHelpers, RegionOriginsAndSizesAreLoweredToEvenAndTheFactorsAreExact) {
    // The last six numbers are the expected arguments. In YUYV the left edge is halved before it
    // is lowered to even, so 9 gives 4, whereas BGRA only lowers it, so 7 gives 6. Tops and sizes
    // are lowered in both formats, as 3 to 2 and 351 to 350.
    struct Case {
        bool bgra;
        QnRect rect;
        int32_t dstWidth, dstHeight;
        int32_t roiX, roiY, roiWidth, roiHeight, evenDstWidth, evenDstHeight;
    } cases[] = {
        {false, Rect(6, 0, 352, 288), 720, 576, 2, 0, 352, 288, 720, 576},  // 6 / 2 = 3, lowered to 2
        {false, Rect(9, 3, 351, 287), 721, 575, 4, 2, 350, 286, 720, 574},
        {true, Rect(6, 0, 352, 288), 720, 576, 6, 0, 352, 288, 720, 576},  // BGRA counts pixels
        {true, Rect(7, 5, 100, 50), 200, 100, 6, 4, 100, 50, 200, 100},
    };
    for (const Case& c : cases) {
        // Without the clear, the count of one and the index 0 below would refer to an earlier
        // case.
        recorder.resizes.clear();
        const auto fn = c.bgra ? &CImageProcess::ResizeBgraRect : &CImageProcess::ResizeYuyvRect;
        ASSERT_EQ(fn(src.data(), 720, 576, 2880, c.rect, dst.data(), 2880, c.dstWidth, c.dstHeight, 2, 4), 1u);
        ASSERT_EQ(recorder.resizes.size(), 1u);
        const ResizeCall& r = recorder.resizes[0];
        EXPECT_EQ(r.bgra, c.bgra);
        EXPECT_EQ(r.roiX, c.roiX) << "left " << c.rect.left;
        EXPECT_EQ(r.roiY, c.roiY);
        EXPECT_EQ(r.roiWidth, c.roiWidth);
        EXPECT_EQ(r.roiHeight, c.roiHeight);
        EXPECT_EQ(r.dstWidth, c.evenDstWidth);
        EXPECT_EQ(r.dstHeight, c.evenDstHeight);
        EXPECT_EQ(r.srcHeight, 576) << "frame mode reads the whole source";
        EXPECT_EQ(r.srcStep, 2880);
        // The factors follow from the lowered sizes, not the requested ones: the second case
        // expects 720 / 350, about 2.057, and not 721 / 351.
        EXPECT_DOUBLE_EQ(r.xFactor, static_cast<double>(c.evenDstWidth) / c.roiWidth);
        EXPECT_DOUBLE_EQ(r.yFactor, static_cast<double>(c.evenDstHeight) / c.roiHeight);
    }
}

TEST_F(ResizeHelpers, AnyStatusButZeroFailsAndAFailedFirstFieldSkipsTheSecond) {
    // The positive status 29 is included because a test for negative values alone would take it as
    // success.
    for (const int32_t status : {-6, -9, 29}) {
        recorder.resizes.clear();
        recorder.statuses = {status};
        EXPECT_EQ(CImageProcess::ResizeYuyvRect(src.data(), 720, 576, 1440, Rect(0, 0, 720, 576), dst.data(), 1440, 720,
                                                576, 1, 1),
                  0u)
            << status;
        EXPECT_EQ(recorder.resizes.size(), 1u) << "no second field after status " << status;
        // The first call used up the queued status, so it has to be set again for the BGRA helper.
        recorder.statuses = {status};
        EXPECT_EQ(CImageProcess::ResizeBgraRect(src.data(), 720, 576, 2880, Rect(0, 0, 720, 576), dst.data(), 2880, 720,
                                                576, 2, 1),
                  0u);
    }
    recorder.resizes.clear();
    // The first field succeeds here, so both resizes are made and the result must still be 0.
    recorder.statuses = {0, -6};
    EXPECT_EQ(CImageProcess::ResizeYuyvRect(src.data(), 720, 576, 1440, Rect(0, 0, 720, 576), dst.data(), 1440, 720,
                                            576, 1, 1),
              0u)
        << "a failed second field";
    EXPECT_EQ(recorder.resizes.size(), 2u);
}

TEST_F(ResizeHelpers, OtherModesAndNullImagesFailWithoutAResize) {
    const QnRect r = Rect(0, 0, 16, 16);
    // The two modes next to the valid 1 and 2, with arguments that are otherwise usable.
    for (const int32_t mode : {0, 3}) {
        EXPECT_EQ(CImageProcess::ResizeYuyvRect(src.data(), 16, 16, 32, r, dst.data(), 32, 16, 16, mode, 1), 0u);
        EXPECT_EQ(CImageProcess::ResizeBgraRect(src.data(), 16, 16, 64, r, dst.data(), 64, 16, 16, mode, 1), 0u);
    }
    EXPECT_EQ(CImageProcess::ResizeYuyvRect(nullptr, 16, 16, 32, r, dst.data(), 32, 16, 16, 2, 1), 0u);
    EXPECT_EQ(CImageProcess::ResizeBgraRect(src.data(), 16, 16, 64, r, nullptr, 64, 16, 16, 2, 1), 0u);
    // One check at the end covers every call above, as nothing clears the recorder in between.
    EXPECT_TRUE(recorder.resizes.empty());
}

TEST_F(ResizeHelpers, ConversionsPassTheirArgumentsAndMapTheStatus) {
    EXPECT_EQ(CImageProcess::ConvertYuyvToBgra(src.data(), 1440, dst.data(), 2880, 720, 576, 200), 1u);
    EXPECT_EQ(CImageProcess::ConvertBgraToYuyv(src.data(), 2880, dst.data(), 1440, 720, 576), 1u);
    ASSERT_EQ(recorder.conversions.size(), 2u);
    const auto s = reinterpret_cast<intptr_t>(src.data());
    const auto d = reinterpret_cast<intptr_t>(dst.data());
    EXPECT_EQ(recorder.conversions[0], (std::vector<int64_t>{s, 1440, d, 2880, 720, 576, 200}));
    EXPECT_EQ(recorder.conversions[1], (std::vector<int64_t>{s, 2880, d, 1440, 720, 576}));
    EXPECT_EQ(recorder.selects, 2) << "the processor variant is refreshed before each call";
    // One status for each conversion, positive and negative, and both must come out as 0.
    recorder.statuses = {29, -8};
    EXPECT_EQ(CImageProcess::ConvertYuyvToBgra(src.data(), 1440, dst.data(), 2880, 720, 576, 0), 0u);
    EXPECT_EQ(CImageProcess::ConvertBgraToYuyv(src.data(), 2880, dst.data(), 1440, 720, 576), 0u);
}

TEST(ResizeHelpersOnThePrimitives, FrameModeGivesWhatTheYuyvPrimitiveGives) {
    // 288 rows of 704 bytes hold 352 YUYV pixels each, without padding.
    const Image src(288, 704, 111);
    std::vector<uint8_t> ours(1440 * 576), theirs(1440 * 576);
    ASSERT_EQ(CImageProcess::ResizeYuyvRect(src.bytes.data(), 352, 288, 704, Rect(0, 0, 352, 288), ours.data(), 1440,
                                            720, 576, 2, 2),
              1u);
    // A direct call to the primitive has to select the processor variant itself, which the helper
    // does on its own.
    qn::imaging::SelectProcessorVariant();
    // The factors are written out as the helper should derive them. The 720.0 matters, since 720 /
    // 352 in integers would be 2. The kind is 2 in both calls.
    ASSERT_EQ(qn::imaging::ResizeYuyvImage(src.bytes.data(), 352, 288, 704, 0, 0, 352, 288, theirs.data(), 1440, 720,
                                           576, 720.0 / 352, 2.0, 2),
              0);
    EXPECT_EQ(ours, theirs);
}

}  // namespace
