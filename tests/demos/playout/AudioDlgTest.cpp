// The audio settings page: list positions and the channel codes they send,
// the volume edits and their "设置" buttons, the automatic-volume buttons and
// the output mode and source sent together.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "tests/demos/playout/PlayoutHarness.h"

namespace qn::demo::playout::test {
namespace {

using CallList = std::vector<std::string>;

// Starts the demo before each test, so the page has been initialised and its controls hold their
// first values. The tests work a control inside CallsOf and compare the kit calls made meanwhile,
// whose last argument is card 0.
class AudioDlgTest : public PlayoutTest {
protected:
    void SetUp() override {
        PlayoutTest::SetUp();
        ASSERT_TRUE(StartDemo());
    }
    void Press(int id) { AudioControl<QPushButton>(id)->click(); }
};

TEST_F(AudioDlgTest, ListPositionsGiveChannelCodes) {
    for (auto [id, call] : {std::pair<int, std::string>{1011, "Quarnel_MediaSetAudioChannel"},
                            {1014, "Quarnel_MediaNextSetAudioChannel"}}) {
        auto* list = AudioControl<QComboBox>(id);
        ASSERT_NE(list, nullptr) << id;
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
        EXPECT_EQ(items, (QStringList{QStringLiteral("立体声"), QStringLiteral("左声道"), QStringLiteral("右声道"),
                                      QStringLiteral("混合声道")}));
        EXPECT_EQ(list->currentIndex(), 0);
        // The order matters: the list already stands at 0, and a combo box reports no change when
        // set to its current index, so position 0 is tried only after 3. Positions 0 to 3 send
        // their own number; -1, nothing selected, sends 0.
        for (auto [position, code] : {std::pair<int, int>{1, 1}, {2, 2}, {3, 3}, {0, 0}, {-1, 0}}) {
            EXPECT_EQ(CallsOf([&] { list->setCurrentIndex(position); }),
                      CallList{call + "(" + std::to_string(code) + ", 0)"})
                << id << " position " << position;
        }
    }
}

TEST_F(AudioDlgTest, VolumeButtonsSendTheEditOrTheLastValue) {
    uint32_t playbackBase = 0, capturedBase = 0;
    // The base volumes are read from the table beneath the recorder and serve as the expected
    // first texts of their two edits.
    ASSERT_EQ(recorder_.Inner().Quarnel_MediaGetBaseAudioVolumn(&playbackBase, 0), 1u);
    ASSERT_EQ(recorder_.Inner().Quarnel_CapturedStreamGetBaseAudioVolumn(&capturedBase, 0), 1u);
    struct Case {
        int edit, button;
        std::string call;
        uint32_t shown;  // at initialisation
    };
    const Case cases[] = {
        {1009, 1010, "Quarnel_MediaSetAudioVolumn", 255},
        {1015, 1016, "Quarnel_MediaNextSetAudioVolumn", 255},
        {1017, 1018, "Quarnel_MediaSetBaseAudioVolumn", playbackBase},
        {1019, 1020, "Quarnel_CapturedStreamSetBaseAudioVolumn", capturedBase},
    };
    // Each edit remembers its own last value: one case ends by sending 300, yet the next one's
    // empty edit still sends the value it showed itself.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        auto* edit = AudioControl<QLineEdit>(c.edit);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QString::number(c.shown));
        EXPECT_EQ(Text(AudioControl<QPushButton>(c.button)), QStringLiteral("设置"));
        const auto sent = [&](uint32_t v) { return CallList{c.call + "(" + std::to_string(v) + ", 0)"}; };
        // An empty edit's first press sends what the edit showed.
        edit->clear();
        // This has to be the first press. After a press with 100 in the edit, an empty edit would
        // no longer stand for the value shown at the start.
        EXPECT_EQ(CallsOf([&] { Press(c.button); }), sent(c.shown));
        edit->setText(QStringLiteral("100"));
        // A readable number is sent and also becomes the value that the unreadable text below
        // falls back on.
        EXPECT_EQ(CallsOf([&] { Press(c.button); }), sent(100));
        // No number: the value read last time again; no range check of the page's own.
        edit->setText(QStringLiteral("abc"));
        EXPECT_EQ(CallsOf([&] { Press(c.button); }), sent(100));
        edit->setText(QStringLiteral("300"));
        // 300 lies above the 255 the first two edits start with, and goes out unchanged.
        EXPECT_EQ(CallsOf([&] { Press(c.button); }), sent(300));
    }
}

// The label names what the next press will do, not the present state: it reads "使能" until the
// enable call has gone out, then "禁止" until the disable call.
TEST_F(AudioDlgTest, AutomaticVolumeButtonsAlternate) {
    struct Case {
        int id;
        std::string enable, disable;
    };
    for (const Case& c :
         {Case{1012, "Quarnel_MediaEnableAudioVolumnAutoAdjust(0)", "Quarnel_MediaDisableAudioVolumnAutoAdjust(0)"},
          Case{1013, "Quarnel_CapturedStreamEnableAudioVolumnAutoAdjust(0)",
               "Quarnel_CapturedStreamDisableAudioVolumnAutoAdjust(0)"}}) {
        auto* button = AudioControl<QPushButton>(c.id);
        EXPECT_EQ(button->text(), QStringLiteral("使能"));
        EXPECT_EQ(CallsOf([&] { button->click(); }), CallList{c.enable});
        EXPECT_EQ(button->text(), QStringLiteral("禁止"));
        EXPECT_EQ(CallsOf([&] { button->click(); }), CallList{c.disable});
        EXPECT_EQ(button->text(), QStringLiteral("使能"));
    }
}

// Each call carries both lists, each as its position plus one, so the steps build on one another.
// Source 1 with mode still at 0 sends (1, 2); mode 1 then sends (2, 2); mode -1 sends 0 for the
// mode; and source 0 sends (0, 1), as the mode is still unselected.
TEST_F(AudioDlgTest, OutputModeAndSourceAreSentTogether) {
    auto* mode = AudioControl<QComboBox>(1125);
    auto* source = AudioControl<QComboBox>(1126);
    EXPECT_EQ(mode->itemText(0), QStringLiteral("自动"));
    EXPECT_EQ(mode->itemText(1), QStringLiteral("手动"));
    EXPECT_EQ(source->itemText(0), QStringLiteral("输入"));
    EXPECT_EQ(source->itemText(1), QStringLiteral("播放"));
    EXPECT_EQ(CallsOf([&] { source->setCurrentIndex(1); }), CallList{"Quarnel_SetAudioPlayBackMode(1, 2, 0)"});
    EXPECT_EQ(CallsOf([&] { mode->setCurrentIndex(1); }), CallList{"Quarnel_SetAudioPlayBackMode(2, 2, 0)"});
    EXPECT_EQ(CallsOf([&] { mode->setCurrentIndex(-1); }), CallList{"Quarnel_SetAudioPlayBackMode(0, 2, 0)"});
    EXPECT_EQ(CallsOf([&] { source->setCurrentIndex(0); }), CallList{"Quarnel_SetAudioPlayBackMode(0, 1, 0)"});
}

}  // namespace
}  // namespace qn::demo::playout::test
