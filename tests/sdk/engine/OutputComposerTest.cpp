// The output composition against a reference written from its layering rules
// (uniform pictures on a small raster, so scaling keeps each colour), the
// layers it leaves out, DVE windows, aspect fitting, resize modes (through the
// image helpers' argument recorder), the mosaic, keying and matting through
// the fake libraries, the overlay graphics, and captured pictures of HD size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "sdk/base/MemOps.h"
#include "sdk/engine/ImagePrimitiveCalls.h"
#include "sdk/engine/ImageProcess.h"
#include "sdk/engine/OutputComposer.h"
#include "tests/sdk/engine/OverlayLibraryFakes.h"

namespace {

// Each constant is one YUYV pair read as a little-endian word, so the lowest byte is the first
// luma. 0x80108010 is luma 0x10 with chroma 0x80, which is video black. Both lumas are equal in
// each constant, so scaling a uniform picture cannot change its words.
constexpr uint32_t kBlack = 0x80108010u;
constexpr uint32_t kMedia = 0x50A050A0u;
constexpr uint32_t kCaptured = 0x306A306Au;
constexpr uint32_t kBackground = 0x90409040u;

// A 16-byte-aligned picture of `words` 32-bit words of one value.
struct Picture {
    // The fill count is in 32-bit words, hence bytes / 4. The block belongs to the Picture, so
    // pointers taken from bytes() and stored in the settings or inputs are good only while it
    // lives.
    Picture(size_t bytes, uint32_t word) : data(static_cast<uint32_t*>(qn::os::AlignedAlloc(bytes, 64))) {
        CMemOps::Fill128(data, word, static_cast<uint32_t>(bytes / 4));
    }
    ~Picture() { qn::os::AlignedFree(data); }
    uint8_t* bytes() const { return reinterpret_cast<uint8_t*>(data); }
    uint32_t* data;
};

// One loaded fake library.
struct Fake {
    // The module can come back null, which the tests check before use. Function pointers obtained
    // through Get die with this object, so a Fake must outlive each compose call that uses its
    // library.
    explicit Fake(const char* name) : module(qn::os::LoadModule(qn::os::HostProgramFolder(), name)) {}
    ~Fake() { qn::os::FreeModule(module); }
    template <typename T>
    T Get(const char* name) const {
        return reinterpret_cast<T>(qn::os::GetModuleExport(module, name));
    }
    qn::os::ModuleHandle module;
};

// Pixel pairs (one 32-bit word each) of a W x H YUYV frame.
uint32_t PairAt(const uint8_t* frame, int32_t w, int32_t x, int32_t y) {
    // x must be even, since a word covers two pixels of two bytes each. With w = 64, the pair at x
    // = 2, y = 1 starts at byte (64 + 2) * 2 = 132.
    uint32_t v;
    std::memcpy(&v, frame + (y * w + x) * 2, 4);
    return v;
}

// What a colour becomes on its way to BGRA and back.
uint32_t RoundTrip(uint32_t word) {
    // The conversion can round, so expected colours go through the same helpers instead of being
    // written as constants. The sample is 8 x 2 pixels: 16 bytes a row as YUYV, 32 as BGRA.
    Picture yuyv(64, word), bgra(128, 0), back(64, 0);
    CImageProcess::ConvertYuyvToBgra(yuyv.bytes(), 16, bgra.bytes(), 32, 8, 2, 255);
    CImageProcess::ConvertBgraToYuyv(bgra.bytes(), 32, back.bytes(), 16, 8, 2);
    return back.data[0];
}

// Right and bottom are exclusive, so a window 16 to 48 is 32 pixels wide and adjoining windows
// share no pixel.
bool Inside(const QnRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

class Composer : public ::testing::Test {
protected:
    static constexpr int32_t W = 64;
    static constexpr int32_t H = 32;

    // Starts with each window covering the whole 64 x 32 raster and both pictures at raster size,
    // so nothing needs scaling until a test changes a window or a size.
    void SetUp() override {
        ASSERT_TRUE(composer.Allocate());
        s.raster = FrameSize{W, H};
        s.mediaPictureWindow = QnRect{0, 0, W, H};
        s.mediaDveDest = QnRect{0, 0, W, H};
        s.capturedDveSource = QnRect{0, 0, W, H};
        s.capturedDveDest = QnRect{0, 0, W, H};
        s.background = background.bytes();
        in.media = media.bytes();
        in.mediaSize = FrameSize{W, H};
        in.captured = captured.bytes();
        in.capturedSize = FrameSize{W, H};
    }
    uint32_t Out(int32_t x, int32_t y) const { return PairAt(composer.OutputFrame(), W, x, y); }

    COutputComposer composer;
    CompositionSettings s;
    CompositionInputs in;
    // 829440 bytes are 720 x 576 YUYV pixels, the largest raster used here. The captured buffer
    // holds 1920 x 1088, enough for the 1920 x 1080 pictures of the HD test.
    Picture media{829440, kMedia};
    Picture captured{4177920, kCaptured};
    Picture background{829440, kBackground};
};

// ------------------------------------------------------------------ the layers by mode

struct LayerRow {
    uint32_t mode;
    bool capturedOn;
    bool dve;
};

class ComposerLayers : public Composer, public ::testing::WithParamInterface<LayerRow> {};

TEST_P(ComposerLayers, FollowTheOverlayMode) {
    const LayerRow row = GetParam();
    Fake keying(kKeyingLibraryName), matting(kMattingLibraryName);
    ASSERT_NE(keying.module, nullptr);
    ASSERT_NE(matting.module, nullptr);
    s.keying = keying.Get<VideoKeyingFn>(kKeyingExport);
    s.matting = matting.Get<VideoMattingFn>(kMattingExport);
    // The key is the captured colour, so the keyed picture is the background.
    Picture bgra(128, 0);
    Picture one(64, kCaptured);
    CImageProcess::ConvertYuyvToBgra(one.bytes(), 16, bgra.bytes(), 32, 8, 2, 255);
    // Takes the first three bytes of the first converted pixel, so the key is exactly what the
    // captured colour becomes after conversion, rounding included.
    for (int c = 0; c < 3; ++c) s.keyingParams.values[c] = bgra.bytes()[c];
    s.keyingParams.values[3] = 2;

    // The two windows overlap at x 16 to 31, y 16 to 23. Only there does the order of the layers
    // show, so moving them apart would make modes 1 and 2 look alike.
    const QnRect mediaWindow{16, 8, 48, 24};
    const QnRect capturedWindow{0, 16, 32, 32};
    s.overlayMode = row.mode;
    s.mediaOn = true;
    s.capturedOn = row.capturedOn;
    s.mediaDve = row.dve;
    s.capturedDve = row.dve;
    if (row.dve) {
        s.mediaDveSource = QnRect{0, 0, 32, 16};
        s.mediaDveDest = mediaWindow;
        s.capturedDveSource = QnRect{8, 0, 40, 16};
        s.capturedDveDest = capturedWindow;
    }
    composer.ComposeBase(s, in);

    const bool mediaWhole = !row.dve;
    const bool capturedWhole = !row.dve;
    // Both lambdas return the layer's colour where it covers the pixel and otherwise what lies
    // under it, so the order in which they are applied below is the layering order.
    auto mediaLayer = [&](int32_t x, int32_t y, uint32_t under) {
        return !row.dve || Inside(mediaWindow, x, y) ? kMedia : under;
    };
    auto capturedLayer = [&](int32_t x, int32_t y, uint32_t under) {
        return !row.dve || Inside(capturedWindow, x, y) ? kCaptured : under;
    };
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; x += 2) {
            // As mediaWhole is simply the opposite of dve here, this gives the background for the
            // DVE rows and black for the others.
            uint32_t v = (!row.capturedOn || row.dve) && !mediaWhole ? kBackground : kBlack;
            switch (row.mode) {
                case 1:
                    // Skipping a hidden layer cannot change the result, as the whole-raster layer
                    // above overwrites it. This comparison therefore cannot tell whether the
                    // composer skipped it; WholeRasterWindowsLeaveTheHiddenLayerOut checks that by
                    // counting resizes.
                    if (row.capturedOn && !mediaWhole) v = capturedLayer(x, y, v);
                    v = mediaLayer(x, y, v);
                    break;
                case 2:
                    if (!(row.capturedOn && capturedWhole)) v = mediaLayer(x, y, v);
                    if (row.capturedOn) v = capturedLayer(x, y, v);
                    break;
                case 3:
                    v = mediaLayer(x, y, v);
                    // The round trip applies to the whole raster, not just the captured window:
                    // pixels outside it also pass through BGRA and take its rounding.
                    if (row.capturedOn) v = RoundTrip(capturedLayer(x, y, v));
                    break;
                case 4:
                    v = mediaLayer(x, y, v);
                    // The captured colour equals the key, so it vanishes even inside its window,
                    // and what remains is the media layer or background after the round trip.
                    if (row.capturedOn) v = RoundTrip(v);
                    break;
                default:
                    break;
            }
            ASSERT_EQ(Out(x, y), v) << "mode " << row.mode << " captured " << row.capturedOn << " dve " << row.dve
                                    << " at " << x << "," << y;
        }
    }
}

// Six modes with two switches give 24 rows. Modes 0 and 7 have no case in the reference, so they
// expect the bare base with no layer on it.
std::vector<LayerRow> AllLayerRows() {
    std::vector<LayerRow> rows;
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 7u}) {
        for (bool on : {false, true}) {
            for (bool dve : {false, true}) rows.push_back(LayerRow{mode, on, dve});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(All, ComposerLayers, ::testing::ValuesIn(AllLayerRows()),
                         [](const ::testing::TestParamInfo<LayerRow>& info) {
                             // The test framework needs unique names of plain letters and digits;
                             // a row becomes, for example, Mode3CapturedDve.
                             return "Mode" + std::to_string(info.param.mode) +
                                    (info.param.capturedOn ? "Captured" : "NoCaptured") +
                                    (info.param.dve ? "Dve" : "Whole");
                         });

// ------------------------------------------------------------------ the argument recorder

struct ResizeCall {
    int32_t srcWidth, srcHeight, dstWidth, dstHeight;
};
// A global, because the primitive is a plain function pointer with no room for a context argument.
// It must be emptied before each measurement.
std::vector<ResizeCall> g_resizes;

// Notes the sizes and touches no pixels, so a test using it can judge which resizes were asked for
// but not the scaled picture.
int32_t RecordResize(const uint8_t*, int32_t srcWidth, int32_t srcHeight, int32_t, int32_t, int32_t, int32_t, int32_t,
                     uint8_t*, int32_t, int32_t dstWidth, int32_t dstHeight, double, double, int32_t) {
    g_resizes.push_back(ResizeCall{srcWidth, srcHeight, dstWidth, dstHeight});
    return 0;
}

class ComposerCalls : public Composer {
protected:
    void SetUp() override {
        Composer::SetUp();
        // Starts from a copy of the current table and swaps one entry, so the other primitives
        // still do their real work.
        table_ = qn::engine::CurrentImagePrimitives();
        table_.resizeYuyvImage = &RecordResize;
        qn::engine::ReplaceImagePrimitives(&table_);
        g_resizes.clear();
    }
    // Withdraws the table while table_ still exists; without this, later tests would go on
    // recording instead of scaling.
    void TearDown() override { qn::engine::ReplaceImagePrimitives(nullptr); }
    qn::engine::ImagePrimitiveCalls table_{};
};

TEST_F(ComposerCalls, TheMediaPictureIsResizedByFieldsOrFramesBySize) {
    s.raster = FrameSize{720, 576};
    s.mediaDveDest = QnRect{0, 0, 720, 576};
    s.mediaOn = true;
    s.capturedOn = false;
    struct Row {
        FrameSize size;
        size_t calls;  // two for fields, one for a frame
    };
    // A picture already at raster size needs no resize. Where two calls are expected, each takes
    // one field, so 720 x 480 must show a source height of 240.
    for (const Row r : {Row{{352, 288}, 1}, Row{{640, 480}, 1}, Row{{720, 480}, 2}, Row{{1280, 720}, 2},
                        Row{{1920, 1080}, 2}, Row{{720, 576}, 0}}) {
        g_resizes.clear();
        in.mediaSize = r.size;
        composer.ComposeBase(s, in);
        EXPECT_EQ(g_resizes.size(), r.calls) << r.size.cx << "x" << r.size.cy;
        if (r.calls == 2) {
            EXPECT_EQ(g_resizes[0].srcHeight, r.size.cy / 2);
        }
    }
}

TEST_F(ComposerCalls, WholeRasterWindowsLeaveTheHiddenLayerOut) {
    s.mediaOn = true;
    s.overlayMode = 1;
    // Both halves give the hidden layer a window whose source and destination sizes differ, here
    // 64 x 32 into 32 x 16. Laying it would need a resize, so an empty record shows it was left
    // out.
    s.capturedDve = true;
    s.capturedDveDest = QnRect{0, 0, 32, 16};
    composer.ComposeBase(s, in);
    EXPECT_TRUE(g_resizes.empty()) << "mode 1: the captured layer under a whole-raster media window";

    s.overlayMode = 2;
    s.capturedDve = false;
    s.capturedDveDest = QnRect{0, 0, W, H};
    s.mediaDve = true;
    s.mediaDveSource = QnRect{0, 0, 32, 16};
    composer.ComposeBase(s, in);
    EXPECT_TRUE(g_resizes.empty()) << "mode 2: the media layer under a whole-raster captured window";
}

TEST_F(ComposerCalls, EqualWindowsAreMovedWithoutScaling) {
    // The index in the low bits makes each pair different, so a move that is off by one pair or
    // one line is caught.
    for (int32_t i = 0; i < W * H / 2; ++i) media.data[i] = 0x10000000u * (i % 7) + static_cast<uint32_t>(i);
    s.mediaOn = true;
    s.overlayMode = 2;
    s.capturedOn = false;
    s.mediaDve = true;
    s.mediaDveSource = QnRect{8, 4, 24, 12};
    s.mediaDveDest = QnRect{32, 16, 48, 24};
    composer.ComposeBase(s, in);
    EXPECT_TRUE(g_resizes.empty());
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 16; x += 2) {
            ASSERT_EQ(Out(32 + x, 16 + y), PairAt(media.bytes(), W, 8 + x, 4 + y)) << x << "," << y;
        }
    }
    // The pair just left of the destination window, to catch a copy that starts too early.
    EXPECT_EQ(Out(30, 16), kBackground);
}

// ------------------------------------------------------------------ windows, fitting, mosaic

TEST_F(Composer, AnEmptyMediaSourceWindowBecomesTheRaster) {
    s.mediaOn = true;
    s.mediaDve = true;
    s.mediaDveSource = QnRect{0, 0, 0, 0};
    s.mediaDveDest = QnRect{0, 0, 32, 16};
    // The composer writes the filled-in window back into the caller's settings and reports it
    // once; the second call finds a window that is no longer empty.
    const CompositionResult r = composer.ComposeBase(s, in);
    EXPECT_TRUE(r.mediaDveSourceFilled);
    EXPECT_EQ(s.mediaDveSource.right, W);
    EXPECT_EQ(s.mediaDveSource.bottom, H);
    EXPECT_EQ(Out(0, 0), kMedia);
    EXPECT_FALSE(composer.ComposeBase(s, in).mediaDveSourceFilled) << "it keeps that value";
}

TEST_F(Composer, AspectFittingCutsSixLinesAtTheTopAndBottomAndBlackensTheMargins) {
    s.mediaOn = true;
    s.capturedOn = false;
    s.windowRatioAutoAdjust = true;
    s.mediaPictureWindow = QnRect{16, 8, 48, 24};  // 32 x 16
    composer.ComposeBase(s, in);
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; x += 2) {
            const bool picture = x >= 16 && x < 48 && y >= 8 && y < 8 + 16 - 12;
            ASSERT_EQ(Out(x, y), picture ? kMedia : kBlack) << x << "," << y;
        }
    }
}

TEST_F(Composer, TheMosaicWorksOnACopyAndNeverWithMediaOff) {
    // Neighbouring pairs differ, for example 0x80008101 at x = 2 and 0x80008202 at x = 4, so
    // finding them equal in the output proves the mosaic ran.
    for (int32_t i = 0; i < W * H / 2; ++i) media.data[i] = 0x80008000u | static_cast<uint32_t>(i & 0xFF) * 0x101;
    const std::vector<uint32_t> original(media.data, media.data + W * H / 2);
    s.mosaicCount = 1;
    s.mosaicBlocks[0] = MosaicBlock{0, 15, 0, 31, 8, 8};
    s.capturedOn = false;
    s.mediaOn = false;
    composer.ComposeBase(s, in);
    EXPECT_EQ(Out(2, 2), kBackground) << "media off: no layer shows the picture";

    s.mediaOn = true;
    composer.ComposeBase(s, in);
    EXPECT_EQ(Out(2, 0), Out(4, 0)) << "a cell of one colour";
    EXPECT_EQ(std::vector<uint32_t>(media.data, media.data + W * H / 2), original) << "the held frame is untouched";
    s.mosaicCount = 0;
    composer.ComposeBase(s, in);
    EXPECT_EQ(Out(2, 0), PairAt(media.bytes(), W, 2, 0)) << "the picture comes back";
}

// ------------------------------------------------------------------ keying, matting, overlay, HD

TEST_F(Composer, KeyingGetsRasterSizeImagesAndACopyOfItsParameters) {
    Fake keying(kKeyingLibraryName);
    ASSERT_NE(keying.module, nullptr);
    FakeKeyingRecord* record = keying.Get<FakeKeyingRecordFn>(kFakeKeyingRecordExport)();
    s.raster = FrameSize{720, 576};
    s.overlayMode = 4;
    s.keying = keying.Get<VideoKeyingFn>(kKeyingExport);
    // The values start at 300, beyond what a byte channel can hold, so no pixel matches the key.
    // Being distinct, they also expose any parameter that is moved or dropped.
    for (int i = 0; i < 14; ++i) s.keyingParams.values[i] = 300.0f + static_cast<float>(i);
    s.keyingParams.values[3] = 0;
    in.captured = captured.bytes();
    in.capturedSize = FrameSize{1280, 720};
    qn::os::CriticalSection lock;
    s.keyingLock = &lock;
    // Counted from the value before the call, so the test does not depend on the library's counter
    // starting at zero.
    const uint32_t calls = record->calls;
    composer.ComposeBase(s, in);
    EXPECT_EQ(record->calls, calls + 1);
    EXPECT_EQ(record->width, 720);
    EXPECT_EQ(record->height, 576);
    EXPECT_EQ(record->reserved, 0u);
    EXPECT_EQ(std::memcmp(&record->params, &s.keyingParams, sizeof s.keyingParams), 0);
    EXPECT_EQ(PairAt(composer.OutputFrame(), 720, 700, 570), RoundTrip(kCaptured)) << "nothing matched the key";
}

TEST_F(Composer, MattingGetsItsThirtyNineArgumentsInOrder) {
    Fake matting(kMattingLibraryName);
    ASSERT_NE(matting.module, nullptr);
    FakeMattingRecord* record = matting.Get<FakeMattingRecordFn>(kFakeMattingRecordExport)();
    s.overlayMode = 3;
    s.matting = matting.Get<VideoMattingFn>(kMattingExport);
    s.mattingParams = VideoMattingParams{{-60, -130, 0, 720, 0, 576, 0, 0, 1}, {L"", L""}, {}};
    s.mattingParams.tail[3] = 44;
    s.transformEffect = 10;
    s.transformDuration = 77;
    s.transformTrigger = true;
    s.capturedDveSource = QnRect{2, 4, 34, 20};
    s.capturedDveDest = QnRect{8, 6, 40, 22};
    in.capturedSize = FrameSize{48, 24};
    const uint32_t triggers = record->triggers;
    const CompositionResult r = composer.ComposeBase(s, in);
    EXPECT_TRUE(r.triggerPassed);
    EXPECT_EQ(record->triggers, triggers + 1);
    const int64_t* a = record->args;
    EXPECT_NE(a[0], 0);
    EXPECT_NE(a[1], 0);
    // The nine values set above, then zeros for those the initialiser left out. The arguments add
    // up as 2 images, 16 values, 2 texts, 4 tail entries and 15 more, which makes 39.
    const int64_t want[] = {-60, -130, 0, 720, 0, 576, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[2 + i], want[i]) << "value " << i;
    EXPECT_EQ(a[18], reinterpret_cast<intptr_t>(s.mattingParams.texts[0]));
    EXPECT_EQ(a[19], reinterpret_cast<intptr_t>(s.mattingParams.texts[1]));
    EXPECT_EQ(a[23], 44);
    // Windows are passed as left, top, width and height, not as edges: the source 2, 4, 34, 20
    // arrives as 2, 4, 32, 16.
    const int64_t rest[] = {10, 77, 1, 2, 4, 32, 16, 8, 6, 32, 16, W, H, 48, 24};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(a[24 + i], rest[i]) << "argument " << 24 + i;
    EXPECT_EQ(Out(8, 6), RoundTrip(kCaptured)) << "the foreground laid into the destination window";
    EXPECT_EQ(Out(0, 0), RoundTrip(kBlack));
}

TEST_F(Composer, OverlayGraphicsAreLaidOnlyWhileOn) {
    // 720 x 576 pixels of four bytes, all transparent at first.
    Picture overlay(1658880, 0);
    for (int32_t i = 0; i < 8; ++i) overlay.data[i] = 0xFFFFFFFFu;  // the first eight pixels opaque white
    s.capturedOn = false;
    s.background = nullptr;
    composer.ComposeBase(s, in);
    EXPECT_FALSE(composer.LayOverlay(s, overlay.bytes()));
    EXPECT_EQ(Out(0, 0), kBlack);
    s.cgOverlay = true;
    EXPECT_TRUE(composer.LayOverlay(s, overlay.bytes()));
    // Byte 0 is the first pixel's luma. The exact value pins the blend's integer arithmetic, which
    // ends one below the nominal video white of 235.
    EXPECT_EQ(composer.OutputFrame()[0], 234) << "white over black";
    EXPECT_EQ(Out(8, 0), kBlack) << "a transparent group is left alone";
}

TEST_F(Composer, HdCapturedPicturesComposeInEveryModeAtTheRaster) {
    Fake keying(kKeyingLibraryName), matting(kMattingLibraryName);
    s.keying = keying.Get<VideoKeyingFn>(kKeyingExport);
    s.matting = matting.Get<VideoMattingFn>(kMattingExport);
    s.raster = FrameSize{720, 576};
    s.mediaDveDest = QnRect{0, 0, 360, 288};
    for (const FrameSize size : {FrameSize{1280, 720}, FrameSize{1920, 1080}}) {
        s.capturedDveSource = QnRect{0, 0, size.cx, size.cy};
        s.capturedDveDest = QnRect{0, 0, 720, 576};
        in.capturedSize = size;
        for (uint32_t mode = 0; mode <= 4; ++mode) {
            s.overlayMode = mode;
            for (bool dve : {false, true}) {
                s.capturedDve = dve;
                s.mediaDve = dve;
                composer.ComposeBase(s, in);
                // Only mode 1 is compared; the other modes just have to run through. The pixel at
                // 700, 570 lies outside the media window and near the far corner, so it shows the
                // captured colour only if scaling reached that far.
                if (mode == 1) {
                    EXPECT_EQ(PairAt(composer.OutputFrame(), 720, 700, 570), kCaptured)
                        << size.cx << " dve " << dve << ": scaled to the raster";
                }
            }
        }
    }
}

}  // namespace
