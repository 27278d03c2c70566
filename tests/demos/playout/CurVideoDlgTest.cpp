// The on-air file page's own controls: the mosaic, the transition, the
// overlay-graphics toggle, the order list and the two check boxes, the
// picture adjustment bars, the background picture read from a TGA file and
// the snapshot.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <cstring>
#include <fstream>

#include "demos/common/DemoWidgets.h"
#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/demos/tga/TgaWriter.h"
#include "tests/support/TempDir.h"

namespace qn::demo::playout::test {
namespace {

using CallList = std::vector<std::string>;

// Gives the tests a started demo and short access to the on-air page's controls. The picture tests
// further down build on it.
class CurVideoDlgTest : public PlayoutTest {
protected:
    void SetUp() override {
        PlayoutTest::SetUp();
        ASSERT_TRUE(StartDemo());
    }
    template <typename T>
    T* At(int id) const {
        T* control = OnAirControl<T>(id);
        EXPECT_NE(control, nullptr) << "id" << id;
        return control;
    }
    // Returns just the calls made during the click, so each expectation can list them completely.
    CallList Press(int id) {
        return CallsOf([&] { At<QPushButton>(id)->click(); });
    }
};

TEST_F(CurVideoDlgTest, MosaicShowsTheEditsRectangleAndClears) {
    std::vector<MosaicRectangle> sent;
    recorder_.Replace<&KitCalls::Quarnel_MediaSetMosaicRectangles>(
        [&](MosaicRectangle* rectangles, uint32_t count, uint32_t card) {
            // The rectangles are copied during the call, because the journal shows the array only
            // as "out" and the pointer need not stay valid afterwards.
            sent.assign(rectangles, rectangles + count);
            return recorder_.Inner().Quarnel_MediaSetMosaicRectangles(rectangles, count, card);
        });
    EXPECT_EQ(Press(1082), CallList{"Quarnel_MediaSetMosaicRectangles(out, 1, 0)"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ((std::vector<uint32_t>{sent[0].x, sent[0].y, sent[0].width, sent[0].height, sent[0].strength}),
              (std::vector<uint32_t>{50, 50, 150, 100, 30}));
    At<QLineEdit>(1083)->setText(QStringLiteral("8"));
    At<QLineEdit>(1096)->setText(QStringLiteral("255"));
    // The second press again sends one rectangle, so a new mosaic replaces the old one and does
    // not add to it.
    Press(1082);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].x, 8u);
    EXPECT_EQ(sent[0].strength, 255u);
    EXPECT_EQ(Press(1118), CallList{"Quarnel_MediaSetMosaicRectangles(null, 0, 0)"});
}

TEST_F(CurVideoDlgTest, OutputControlsSendTheirCalls) {
    EXPECT_EQ(Text(At<QLineEdit>(1130)), QStringLiteral("30"));
    // Effect and duration have to be set before the trigger, which starts the transition with
    // them.
    EXPECT_EQ(Press(1131), (CallList{"Quarnel_VideoStreamSetTransformEffect(10, 0)",
                                     "Quarnel_VideoStreamSetTransformEffectDuration(30, 0)",
                                     "Quarnel_VideoStreamTriggerTransform(0)"}));
    At<QLineEdit>(1130)->setText(QStringLiteral("250"));  // the kit judges the length
    EXPECT_EQ(Press(1131)[1], "Quarnel_VideoStreamSetTransformEffectDuration(250, 0)");

    // The layer is taken to be on: the first press turns it off.
    auto* overlay = At<QPushButton>(1128);
    // The caption names what the next press will do, not the present state, so it changes with
    // every press.
    EXPECT_EQ(overlay->text(), QStringLiteral("取消字幕"));
    EXPECT_EQ(Press(1128), CallList{"Quarnel_DisableCgOverlay(0)"});
    EXPECT_EQ(overlay->text(), QStringLiteral("使能字幕"));
    EXPECT_EQ(Press(1128), CallList{"Quarnel_EnableCgOverlay(0)"});
    EXPECT_EQ(overlay->text(), QStringLiteral("取消字幕"));

    auto* order = At<QComboBox>(1129);
    EXPECT_EQ(order->itemText(0), QStringLiteral("MediaOverCapture"));
    EXPECT_EQ(order->itemText(1), QStringLiteral("CaptureOverMedia"));
    EXPECT_EQ(order->currentIndex(), 0);
    // The mode sent is the list index plus one. Index 1 is chosen first because the list already
    // stands at 0, and Qt reports only a change. An index of -1, no selection, must send nothing,
    // as it would otherwise come out as mode 0.
    EXPECT_EQ(CallsOf([&] { order->setCurrentIndex(1); }), CallList{"Quarnel_SetVideoOverlayMode(2, 0)"});
    EXPECT_EQ(CallsOf([&] { order->setCurrentIndex(0); }), CallList{"Quarnel_SetVideoOverlayMode(1, 0)"});
    EXPECT_EQ(CallsOf([&] { order->setCurrentIndex(-1); }), CallList{});

    struct Check {
        int id;
        std::string on, off;
    };
    for (const Check& c :
         {Check{1116, "Quarnel_MediaEnableFirstFramePause(0)", "Quarnel_MediaDisableFirstFramePause(0)"},
          Check{1117, "Quarnel_MediaEnableWindowRatioAutoAdjust(0)", "Quarnel_MediaDisableWindowRatioAutoAdjust(0)"}}) {
        auto* box = At<QCheckBox>(c.id);
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(CallsOf([&] { box->click(); }), CallList{c.on});
        EXPECT_EQ(CallsOf([&] { box->click(); }), CallList{c.off});
    }
}

TEST_F(CurVideoDlgTest, AdjustmentBarsStepClampAndSendTheOldPositionWhenDragged) {
    struct Bar {
        int id, label;
        const char* prefix;
        std::string call;
    };
    const Bar bars[] = {{1015, 1145, "C:", "Quarnel_MediaSetContrast"},
                        {1016, 1146, "L:", "Quarnel_MediaSetBrightness"},
                        {1018, 1147, "H:", "Quarnel_MediaSetHue"},
                        {1017, 1148, "S:", "Quarnel_MediaSetSaturation"}};
    struct Step {
        QAbstractSlider::SliderAction action;
        int from, sent;
    };
    // Single steps move by 1 and page steps by 10, held within 0 and 255: 250 plus 10 sends 255,
    // and 4 minus 10 sends 0. At either end the unchanged value is still sent. An action that is
    // not a step, such as SliderToMaximum, sends the present position and leaves the bar there.
    const Step steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 128, 129}, {QAbstractSlider::SliderSingleStepSub, 128, 127},
        {QAbstractSlider::SliderPageStepAdd, 128, 138},   {QAbstractSlider::SliderPageStepSub, 128, 118},
        {QAbstractSlider::SliderPageStepAdd, 250, 255},   {QAbstractSlider::SliderSingleStepAdd, 255, 255},
        {QAbstractSlider::SliderPageStepSub, 4, 0},       {QAbstractSlider::SliderSingleStepSub, 0, 0},
        {QAbstractSlider::SliderToMaximum, 40, 40},
    };
    for (const Bar& b : bars) {
        auto* bar = At<QScrollBar>(b.id);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 255);
        EXPECT_EQ(bar->value(), 128);
        // Until the first action the label shows the prefix alone; the number is added when a
        // value is sent.
        EXPECT_EQ(Text(At<QLabel>(b.label)), QString::fromUtf8(b.prefix));
        for (const Step& s : steps) {
            // Placed outside CallsOf(), so that only the calls of the action itself are compared.
            bar->setValue(s.from);
            EXPECT_EQ(CallsOf([&] { bar->triggerAction(s.action); }),
                      CallList{b.call + "(" + std::to_string(s.sent) + ", 0)"})
                << b.call << " action " << s.action << " from " << s.from;
            EXPECT_EQ(bar->value(), s.sent);
            EXPECT_EQ(Text(At<QLabel>(b.label)), QString::fromUtf8(b.prefix) + QString::number(s.sent));
        }
        // Dragging the thumb sends the position the bar had and keeps it.
        bar->setValue(60);
        // Presses the thumb, moves it to 90 and lets go. One call is expected for the whole drag,
        // with 60.
        EXPECT_EQ(CallsOf([&] {
                      bar->setSliderDown(true);
                      bar->setSliderPosition(90);
                      bar->setSliderDown(false);
                  }),
                  CallList{b.call + "(60, 0)"});
        EXPECT_EQ(bar->value(), 60);
    }
}

// Adds what the background picture tests need: files written to a temporary folder, and the frame
// the page makes of them.
class OnAirPictures : public CurVideoDlgTest {
protected:
    // A TGA file of the picture (24 bits, top row first).
    std::string WriteTga(uint32_t width, uint32_t height, const std::vector<uint32_t>& picture) {
        qn::demo::tga::test::TgaLayout layout;
        layout.topDown = true;
        const std::vector<uint8_t> bytes = qn::demo::tga::test::EncodeTga(layout, width, height, picture);
        // The width in the name keeps pictures of different sizes apart within one test.
        const std::string path = files_.path() + "/picture" + std::to_string(width) + ".tga";
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the page reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    // The frame the page sends for the file chosen.
    std::vector<uint32_t> SentFrame(const std::string& path) {
        std::vector<uint32_t> frame;
        // The hook writes to this call's local frame, so each SentFrame() installs its own. It
        // copies 720 * 576 pixels of 4 bytes, the full size the kit call takes whatever the size
        // of the file.
        recorder_.Replace<&KitCalls::Quarnel_MediaSetBackgroundPicture>([&](const void* picture, uint32_t card) {
            frame.resize(720 * 576);
            std::memcpy(frame.data(), picture, frame.size() * 4);
            return recorder_.Inner().Quarnel_MediaSetBackgroundPicture(picture, card);
        });
        modals_.Expect(ChooseFile(QString::fromStdString(path)));
        const CallList calls = Press(1062);
        EXPECT_EQ(modals_.Pending(), 0u);
        // The frame stays empty when the hook was not reached, and then the journal must be empty
        // too.
        EXPECT_EQ(calls, frame.empty() ? CallList{} : CallList{"Quarnel_MediaSetBackgroundPicture(in, 0)"});
        return frame;
    }
    // An opaque pixel that tells its place.
    static uint32_t Marked(uint32_t x, uint32_t y) {
        // Column in bits 0 to 9, row in bits 10 to 19, and bit 20 always set, so that no pixel is
        // black: Marked(3, 2) is 0xFF100803. Both coordinates must stay below 1024. The file holds
        // only 24 bits, so the reader has to supply the opaque top byte.
        return 0xFF000000u | (y & 0x3FFu) << 10 | (x & 0x3FFu) | 0x100000u;
    }

    qn::test::TempDir files_;
};

TEST_F(OnAirPictures, BackgroundArrivesTopRowFirstAndASmallerOneCentred) {
    std::vector<uint32_t> full(720 * 576);
    for (uint32_t y = 0; y < 576; ++y) {
        for (uint32_t x = 0; x < 720; ++x) full[y * 720 + x] = Marked(x, y);
    }
    EXPECT_EQ(SentFrame(WriteTga(720, 576, full)), full);

    std::vector<uint32_t> half(360 * 288);
    for (uint32_t y = 0; y < 288; ++y) {
        for (uint32_t x = 0; x < 360; ++x) half[y * 360 + x] = Marked(x, y);
    }
    const std::vector<uint32_t> frame = SentFrame(WriteTga(360, 288, half));
    // Must stop the test here, since an empty frame would be indexed out of range below.
    ASSERT_EQ(frame.size(), 720u * 576u);
    for (uint32_t y = 0; y < 576; ++y) {
        for (uint32_t x = 0; x < 720; ++x) {
            // The margins are (720 - 360) / 2 = 180 and (576 - 288) / 2 = 144, so the picture
            // covers columns 180 to 539 and rows 144 to 431. Everything around it is 0, alpha
            // included.
            const bool inside = x >= 180 && x < 540 && y >= 144 && y < 432;
            ASSERT_EQ(frame[y * 720 + x], inside ? Marked(x - 180, y - 144) : 0u) << x << ", " << y;
        }
    }
}

TEST_F(OnAirPictures, UnreadablePictureSendsNothing) {
    // A type the reader refuses.
    std::vector<uint8_t> header(18, 0);
    // In a TGA header byte 2 is the image type, 12 and 14 begin the width and height, and 16 is
    // the depth: a 4 by 4 picture of 8 bits. No pixels follow, as the type alone must cause the
    // refusal.
    header[2] = 3;
    header[12] = 4;
    header[14] = 4;
    header[16] = 8;
    const std::string grey = files_.path() + "/grey.tga";
    std::ofstream(grey, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), header.size());
    EXPECT_TRUE(SentFrame(grey).empty());
    // A file gone between the dialog and the read: its path in a message box.
    const std::string missing = files_.path() + "/missing.tga";
    tga::Bitmap picture;
    // Calls the reader directly, which stands for a file that vanished after it was chosen.
    EXPECT_EQ(PictureReader(View(), DemoTitle()).Load(missing, picture), tga::kTgaNotOpened);
    EXPECT_EQ(modals_.Messages(), QStringList{QString::fromStdString(missing)});
}

TEST_F(CurVideoDlgTest, SnapshotGoesToTheProgramsFolder) {
    const QString path = CCurVideoDlg::SnapshotPath();
    EXPECT_EQ(path, QCoreApplication::applicationDirPath() + QStringLiteral("/vq8k_1.bmp"));
    // Removes a snapshot left by an earlier run, which would otherwise meet the size check at
    // once.
    QFile::remove(path);
    EXPECT_EQ(Press(1127), CallList{"Quarnel_RecorderPlaybackFrameToFile(\"" + path.toStdString() + "\", 0)"});
    // Written with the next frame on air: a 32-bit bitmap of the whole frame.
    EXPECT_TRUE(WaitFor([&] { return QFile(path).size() == 1658934; }, 20000 * qn::test::kSlowdown))
        << QFile(path).size();
    QFile::remove(path);
}

}  // namespace
}  // namespace qn::demo::playout::test
