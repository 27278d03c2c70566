// The capture and recording page: the configuration its controls build, the
// recorder source taken at "录制设置", a refused open, the live input's DVE,
// the input adjustment bars on the card's video decoder and the crossbar
// button.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "platform/cardsim/IicSim.h"
#include "platform/cardsim/InspectionIic.h"
#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/support/TempDir.h"

namespace qn::demo::playout::test {
namespace {

using CallList = std::vector<std::string>;

// Starts the demo for each test and keeps a copy of the last recorder configuration sent. The call
// list shows that structure only as "out", so tests that care about its values read sent_ instead.
class CaptureDlgTest : public PlayoutTest {
public:  // the configuration cases set controls through it
    void SetUp() override {
        PlayoutTest::SetUp();
        ASSERT_TRUE(StartDemo());
        // Copies the structure while the call is running, then passes the call on, so the page
        // still gets the result of the inner kit call.
        recorder_.Replace<&KitCalls::Quarnel_RecorderConfig>([this](RecorderConfiguration* c, uint32_t card) {
            sent_ = *c;
            return recorder_.Inner().Quarnel_RecorderConfig(c, card);
        });
    }
    template <typename T>
    T* At(int id) const {
        T* control = CaptureControl<T>(id);
        // An ASSERT macro needs a void function, so a missing control is only recorded here, with
        // its id, and null goes back to the caller.
        EXPECT_NE(control, nullptr) << "id" << id;
        return control;
    }
    CallList Press(int id) {
        return CallsOf([&] { At<QPushButton>(id)->click(); });
    }

    RecorderConfiguration sent_{};
};

TEST_F(CaptureDlgTest, ConfigurationFollowsTheControls) {
    struct Case {
        const char* what;
        std::function<void(CaptureDlgTest&)> set;
        RecorderConfiguration expected;  // type, bit rate, format, aspect, quality, height, width
    };
    // Recorder type and aspect are sent as list index plus one, the format as the index itself:
    // the WMV row picks indices 2, 1 and 1 and expects type 3, format 1, aspect 2. A bit rate that
    // is no number gives 0. The quality counts only under VBR, where 0 or an empty field becomes
    // 30 and 55 goes out as typed. Height stands before width, so 360X288 is expected as 288, 360.
    const Case cases[] = {
        {"as shown", [](CaptureDlgTest&) {}, {1, 4200, 0, 1, 0, 576, 720}},
        {"AVI", [](CaptureDlgTest& t) { t.At<QComboBox>(1149)->setCurrentIndex(1); }, {2, 4200, 0, 1, 0, 576, 720}},
        {"WMV, YUV422, 16:9",
         [](CaptureDlgTest& t) {
             t.At<QComboBox>(1149)->setCurrentIndex(2);
             t.At<QComboBox>(1137)->setCurrentIndex(1);
             t.At<QComboBox>(1150)->setCurrentIndex(1);
         },
         {3, 4200, 1, 2, 0, 576, 720}},
        {"bit rate x", [](CaptureDlgTest& t) { t.At<QLineEdit>(1136)->setText("x"); }, {1, 0, 0, 1, 0, 576, 720}},
        {"CBR ignores the quality",
         [](CaptureDlgTest& t) { t.At<QLineEdit>(1022)->setText("55"); },
         {1, 4200, 0, 1, 0, 576, 720}},
        {"VBR 0",
         [](CaptureDlgTest& t) {
             t.At<QRadioButton>(1029)->setChecked(true);
             t.At<QLineEdit>(1022)->setText("0");
         },
         {1, 4200, 0, 1, 30, 576, 720}},
        {"VBR empty",
         [](CaptureDlgTest& t) {
             t.At<QRadioButton>(1029)->setChecked(true);
             t.At<QLineEdit>(1022)->clear();
         },
         {1, 4200, 0, 1, 30, 576, 720}},
        {"VBR 55",
         [](CaptureDlgTest& t) {
             t.At<QRadioButton>(1029)->setChecked(true);
             t.At<QLineEdit>(1022)->setText("55");
         },
         {1, 4200, 0, 1, 55, 576, 720}},
        {"360X288", [](CaptureDlgTest& t) { t.At<QRadioButton>(1025)->click(); }, {1, 4200, 0, 1, 0, 288, 360}},
    };
    // All cases share one page, so without the reset below a control set by one case would leak
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the controls as shown.
        At<QComboBox>(1149)->setCurrentIndex(0);
        At<QComboBox>(1137)->setCurrentIndex(0);
        At<QComboBox>(1150)->setCurrentIndex(0);
        At<QLineEdit>(1136)->setText("4200");
        At<QLineEdit>(1022)->setText("0");
        At<QRadioButton>(1028)->setChecked(true);
        At<QRadioButton>(1024)->setChecked(true);
        c.set(*this);
        // Cleared so that values left from the previous case cannot satisfy the comparison if this
        // click sends nothing.
        sent_ = {};
        EXPECT_EQ(Press(1139), CallList{"Quarnel_RecorderConfig(out, 0)"});
        const RecorderConfiguration& s = sent_;
        const RecorderConfiguration& e = c.expected;
        EXPECT_EQ(
            (std::vector<uint32_t>{s.recorderType, s.bitRate, s.videoFormat, s.aspect, s.quality, s.height, s.width}),
            (std::vector<uint32_t>{e.recorderType, e.bitRate, e.videoFormat, e.aspect, e.quality, e.height, e.width}));
    }
}

// The page starts with source 2. Choosing index 1 in list 1138 has no effect until 1139 is
// pressed, so the stop still names the source that was started. After that, start and stop use 1,
// and index 0 brings 2 back by the same route.
TEST_F(CaptureDlgTest, SourceChangesOnlyWithTheConfiguration) {
    EXPECT_EQ(Press(1142), CallList{"Quarnel_RecorderStart(2, 0)"});
    At<QComboBox>(1138)->setCurrentIndex(1);
    EXPECT_EQ(Press(1143), CallList{"Quarnel_RecorderStop(2, 0)"}) << "not before 录制设置";
    Press(1139);
    EXPECT_EQ(Press(1142), CallList{"Quarnel_RecorderStart(1, 0)"});
    EXPECT_EQ(Press(1143), CallList{"Quarnel_RecorderStop(1, 0)"});
    At<QComboBox>(1138)->setCurrentIndex(0);
    Press(1139);
    EXPECT_EQ(Press(1142), CallList{"Quarnel_RecorderStart(2, 0)"});
}

TEST_F(CaptureDlgTest, RefusedOpenLeavesTheOpenPossible) {
    qn::test::TempDir files;
    At<QComboBox>(1149)->setCurrentIndex(1);  // AVI: the kit records no such file
    Press(1139);
    const std::string path = files.path() + "/take.avi";
    // The answer is queued before the click, because the file dialog opens while the click is
    // being handled and must be closed before Press() can return.
    modals_.Expect(ChooseFile(QString::fromStdString(path)));
    EXPECT_EQ(Press(1141), CallList{"Quarnel_RecorderOpen(\"" + path + "\", 2, 0)"});
    EXPECT_EQ(modals_.Messages(), QStringList{QStringLiteral("打开视频采集失败！")});
    EXPECT_EQ(Text(At<QLineEdit>(1140)), QString::fromStdString(path));
    EXPECT_FALSE(View()->Capture()->RecorderOpened());
    // Another file may be chosen; cancelling the dialog sends nothing.
    modals_.Expect(CancelDialog());
    EXPECT_EQ(Press(1141), CallList{});
    // An empty call list would also be seen if the dialog had never opened; the used-up answer
    // shows that it did.
    EXPECT_EQ(modals_.Pending(), 0u);
    EXPECT_TRUE(modals_.Unexpected().isEmpty());
}

TEST_F(CaptureDlgTest, DveOfTheLiveInput) {
    const int source[4] = {1049, 1038, 1039, 1040};
    const int dest[4] = {1054, 1051, 1052, 1053};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Text(At<QLineEdit>(dest[i])), (QStringList{"0", "0", "720", "576"}[i]));
    At<QLineEdit>(source[0])->setText("x");
    At<QLineEdit>(dest[2])->setText("360");
    At<QLineEdit>(dest[3])->clear();
    // The text "x" is sent as 0, while the emptied height falls back to 576 and not to 0. The DVE
    // is enabled before either window is set.
    EXPECT_EQ(Press(1055), (CallList{"Quarnel_CapturedStreamEnablePlaybackDve(0)",
                                     "Quarnel_CapturedStreamSetDveSourceWindow(0, 0, 720, 576, 0)",
                                     "Quarnel_CapturedStreamSetDveDestWindow(0, 0, 360, 576, 0)"}));
}

TEST_F(CaptureDlgTest, InputBarsStartAtTheDecodersValuesAndWriteIt) {
    struct Bar {
        int id, label;
        const char* prefix;
        uint32_t (*get)(uint32_t*, uint32_t);
        std::string call;
    };
    // The getters are taken from the inner kit calls, so the expected values are read past the
    // recorder.
    const KitCalls& card = recorder_.Inner();
    const Bar bars[] = {{1132, 1145, "C:", card.Quarnel_GetVideoInputContrast, "Quarnel_SetVideoInputContrast"},
                        {1133, 1146, "L:", card.Quarnel_GetVideoInputBrightness, "Quarnel_SetVideoInputBrightness"},
                        {1134, 1147, "H:", card.Quarnel_GetVideoInputHue, "Quarnel_SetVideoInputHue"},
                        {1135, 1148, "S:", card.Quarnel_GetVideoInputSaturation, "Quarnel_SetVideoInputSaturation"}};
    for (const Bar& b : bars) {
        uint32_t value = 0;
        ASSERT_EQ(b.get(&value, 0), 1u);
        auto* bar = At<QScrollBar>(b.id);
        EXPECT_EQ(bar->value(), static_cast<int>(value)) << b.call;
        EXPECT_EQ(Text(At<QLabel>(b.label)), QString::fromUtf8(b.prefix) + QString::number(value));
        // A page step adds 10 and stops at 255: 128 would give 138, 250 gives 255. The single step
        // further down starts from there and sends one less.
        const int up = std::min(static_cast<int>(value) + 10, 255);
        EXPECT_EQ(CallsOf([&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }),
                  CallList{b.call + "(" + std::to_string(up) + ", 0)"});
        EXPECT_EQ(Text(At<QLabel>(b.label)), QString::fromUtf8(b.prefix) + QString::number(up));
        ASSERT_EQ(b.get(&value, 0), 1u);
        EXPECT_EQ(value, static_cast<uint32_t>(up)) << "kept by the card";
        EXPECT_EQ(CallsOf([&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); }),
                  CallList{b.call + "(" + std::to_string(up - 1) + ", 0)"});
    }
    // The contrast reaches the decoder's register.
    auto* contrast = At<QScrollBar>(1132);
    // The loop may have left the bar near 255, where a page step is cut short; from 40 it has room
    // to reach 50.
    contrast->setValue(40);
    const uint8_t before = qn::cardsim::PeekIicRegister(0, qn::cardsim::kDecoderAddress, 0x0B);
    contrast->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // Only a change of the register byte is asked for, so the test does not depend on how contrast
    // is scaled into it.
    EXPECT_NE(qn::cardsim::PeekIicRegister(0, qn::cardsim::kDecoderAddress, 0x0B), before);
}

TEST_F(CaptureDlgTest, CrossbarButtonReturnsWithoutAWindow) {
    EXPECT_EQ(Press(1151), CallList{"Quarnel_HDMICaptureShowCrossbarProperty(0)"});
    // Runs the events already queued, so that a dialog posted by the click would be open by the
    // time of the check.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(modals_.Unexpected().isEmpty());
}

}  // namespace
}  // namespace qn::demo::playout::test
