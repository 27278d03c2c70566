// The playout demo's start-up: the card choice and the card it opens, the
// view's start-up calls in their order, and the board information it shows.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdlib>

#include "demos/common/DemoText.h"
#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionIic.h"
#include "tests/demos/playout/PlayoutHarness.h"

namespace qn::demo::playout::test {
namespace {

// Each parameterised case starts the demo with a set number of simulated cards, answers the card
// dialog from inside its modal callback, and then compares the dialog's list, the open call, the
// message box and the window with the case's row. The remaining tests start the demo normally and
// read the recorder's journal, a list of call texts in order, against the controls on the page.
// Anything the demo reads at start-up, such as an owned card or EEPROM bytes, has to be put in
// place before StartDemo.
enum class Answer { Ok, Cancel, CardOwnedElsewhere };

// The rows of the table below fill this by position, so a new field goes at the end or into every
// row. An empty open or message means that none is expected, which is checked as an absence and
// not skipped.
struct StartupCase {
    const char* name;
    unsigned cards;
    Answer answer;
    QStringList listed;  // what the card list offers
    const char* open;    // the open call, or "" for none
    bool started;
    const char* message;  // the message box shown, or ""
};

// Google Test calls this to print a parameter; without it a failing case would be shown as raw
// bytes.
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

class Startup : public PlayoutTest, public ::testing::WithParamInterface<StartupCase> {
protected:
    // The parameter is already set when the fixture is constructed, so the card count can come
    // from the case.
    Startup() : PlayoutTest(GetParam().cards) {}
};

TEST_P(Startup, CardChoiceAndOpen) {
    const StartupCase& c = GetParam();
    // Declared outside the if so that the holder lives to the end of the test; ended earlier, it
    // could no longer keep the card from the demo.
    std::unique_ptr<qn::test::CardHolder> holder;
    if (c.answer == Answer::CardOwnedElsewhere) {
        holder = std::make_unique<qn::test::CardHolder>(QN_SDK_CARD_HELPER);
        ASSERT_TRUE(holder->ready());
        // Card 0 is taken before the demo starts, so the demo's own open of it is the one that
        // fails.
        ASSERT_TRUE(HolderOpens(*holder, QN_OPEN_OWNER, 0));
    }
    QStringList listed;
    // CardOwnedElsewhere also answers OK: there the start-up fails at the open call, not at the
    // dialog.
    const bool ok = c.answer != Answer::Cancel;
    const bool started = StartDemo([&listed, ok](QWidget* modal) {
        auto* list = modal->findChild<QComboBox*>(QStringLiteral("id1002"));
        for (int i = 0; list != nullptr && i < list->count(); ++i) listed << list->itemText(i);
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("Dialog"));
        (ok ? ChooseCard(0) : CancelDialog())(modal);
    });
    // Compared after StartDemo returns, since the callback fills the list while the dialog is up.
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(Window() != nullptr, c.started) << "a window only for an opened card";
    const std::vector<std::string> calls = Calls();
    ASSERT_FALSE(calls.empty());
    // The cards are counted before the dialog is answered, so this call is recorded even when the
    // choice is cancelled.
    EXPECT_EQ(calls.front(), "Quarnel_GetTotalCardNumber(out)");
    if (std::string(c.open).empty()) {
        EXPECT_EQ(recorder_.Journal().Count("Quarnel_OpenCard("), 0u);
    } else {
        // The two counts together say that one open was tried and that it was the expected one,
        // with no second try in another mode.
        EXPECT_EQ(recorder_.Journal().Count("Quarnel_OpenCard("), 1u);
        EXPECT_EQ(recorder_.Journal().Count(c.open), 1u) << (calls.size() > 1 ? calls[1] : calls[0]);
    }
    const QStringList expectedMessages = std::string(c.message).empty() ? QStringList{} : QStringList{c.message};
    EXPECT_EQ(modals_.Messages(), expectedMessages);
    if (c.started && c.cards == 0) {
        // Without a card the view works against card 1 without hardware.
        EXPECT_EQ(View()->CardIndex(), 1u);
        // The journal's length before the clicks, so that CallsSince leaves out the start-up
        // calls.
        const std::size_t before = Calls().size();
        Click(1003);
        SystemControl<QAbstractButton>(1061)->click();
        // The calls carry card 1, matching CardIndex, although the machine has no card.
        EXPECT_EQ(CallsSince(before), (std::vector<std::string>{"Quarnel_EnableMediaFilePlayback(1)",
                                                                "Quarnel_MediaPlay(1)", "Quarnel_SetVideoMode(0, 1)"}));
        uint32_t mode = 1;
        // Only the return value matters here; the mode written is not compared.
        EXPECT_EQ(recorder_.Inner().Quarnel_GetVideoMode(&mode, 1), 1u) << "the no-hardware card is open";
    }
}

// The mode is the first argument of the open call and the card the second. With cards present the
// mode is 1; with none it is 32769, which is 32768 + 1, and the card is 1. The names become parts
// of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Startup,
    ::testing::Values(StartupCase{"OneCard", 1, Answer::Ok, {"0"}, "Quarnel_OpenCard(1, 0)", true, ""},
                      StartupCase{"TwoCards", 2, Answer::Ok, {"0", "1"}, "Quarnel_OpenCard(1, 0)", true, ""},
                      StartupCase{"NoCard", 0, Answer::Ok, {}, "Quarnel_OpenCard(32769, 1)", true, ""},
                      StartupCase{"Cancelled", 1, Answer::Cancel, {"0"}, "", false, ""},
                      StartupCase{"OwnedElsewhere",
                                  1,
                                  Answer::CardOwnedElsewhere,
                                  {"0"},
                                  "Quarnel_OpenCard(1, 0)",
                                  false,
                                  "Card open failed!"}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

class TwoCards : public PlayoutTest {
protected:
    TwoCards() : PlayoutTest(2) {}
};

TEST_F(TwoCards, TheChosenPositionIsTheCard) {
    // The second position is chosen because card 0 would also come out if the choice were ignored.
    ASSERT_TRUE(StartDemo(ChooseCard(1)));
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_OpenCard(1, 1)"), 1u);
    EXPECT_EQ(View()->CardIndex(), 1u);
    const std::size_t before = Calls().size();
    Click(1007);
    // Playback is stopped before it is disabled, and the vector comparison holds that order.
    EXPECT_EQ(CallsSince(before),
              (std::vector<std::string>{"Quarnel_MediaStop(1)", "Quarnel_DisableMediaFilePlayback(1)"}))
        << "every call passes the chosen card";
}

class ViewStartup : public PlayoutTest {};

TEST_F(ViewStartup, CallsInOrderAndControlsAsSet) {
    ASSERT_TRUE(StartDemo());
    // The call gets the preview's width less 2 and its full height: a widget 322 wide gives 320.
    // The size of 1005 is expected for 1006 too, so both previews must be equally large.
    const int width = View()->Preview(1005)->width() - 2;
    const int height = View()->Preview(1005)->height();
    const std::string size = std::to_string(width) + ", " + std::to_string(height);
    // Compared as a whole, so an added, missing or moved call fails. Window handles and sizes
    // change from run to run and are taken from the live widgets; output pointers are written as
    // "out".
    const std::vector<std::string> expected = {
        "Quarnel_GetTotalCardNumber(out)",
        "Quarnel_OpenCard(1, 0)",
        "Quarnel_InitialEndOfFilePlaybackEvent(\"QuarnelVq8800playEndOfFilePlaybackEvent0\", out, 0)",
        "Quarnel_VideoPreviewWindowSet(0, " + WindowOf(1005) + ", 0, 0, " + size + ", 0)",
        "Quarnel_VideoPreviewWindowSet(1, " + WindowOf(1006) + ", 0, 0, " + size + ", 0)",
        "Quarnel_EnableVideoPreviewWindow(0, 0)",
        "Quarnel_MediaSetVolumnShowBarMode(1, 1, " + WindowOf(1098) + ", 0)",
        "Quarnel_MediaSetVolumnShowBarMode(2, 1, " + WindowOf(1099) + ", 0)",
        "Quarnel_CapturedStreamSetVolumnShowBarMode(1, 2, " + WindowOf(1100) + ", 0)",
        "Quarnel_CapturedStreamSetVolumnShowBarMode(2, 2, " + WindowOf(1101) + ", 0)",
        "Quarnel_CapturedStreamEnablePlaybackDve(0)",
        "Quarnel_CapturedStreamSetDelayTime(5, 0, 0)",
        "Quarnel_GetVideoMode(out, 0)",
        "Quarnel_GetSerialNumber(out, 0)",
        "Quarnel_GetFPGAVersion(out, 0)",
        "Quarnel_GetBoardVersion(out, 0)",
        // The system page.
        "Quarnel_GetVideoMode(out, 0)",
        "Quarnel_GetInnerOrExtraSync(out, 0)",
        "Quarnel_GetVideoSource(out, 0)",
        "Quarnel_GetVideoRelayMode(out, 0)",
        // The audio page.
        "Quarnel_MediaGetBaseAudioVolumn(out, 0)",
        "Quarnel_CapturedStreamGetBaseAudioVolumn(out, 0)",
        // The on-air, cued and capture pages.
        "Quarnel_GetVideoMode(out, 0)",
        "Quarnel_GetVideoMode(out, 0)",
        "Quarnel_GetVideoMode(out, 0)",
        "Quarnel_GetVideoInputContrast(out, 0)",
        "Quarnel_GetVideoInputBrightness(out, 0)",
        "Quarnel_GetVideoInputHue(out, 0)",
        "Quarnel_GetVideoInputSaturation(out, 0)",
    };
    // Read before the test waits for anything: the system page's first timer tick would add an
    // input status call to the journal.
    EXPECT_EQ(Calls(), expected);
    EXPECT_GE(View()->Preview(1098)->height(), 16) << "a bar needs a row for each segment";

    struct Check {
        int id;
        bool checked;
    };
    for (const Check& c :
         {Check{1077, true}, Check{1081, true}, Check{1078, false}, Check{1097, false}, Check{1124, false},
          Check{1114, false}, Check{1079, true}, Check{1080, true}, Check{1082, true}}) {
        // An assertion, because the next line dereferences the control; the id in the message
        // tells which row failed.
        ASSERT_NE(Control<QCheckBox>(c.id), nullptr) << c.id;
        EXPECT_EQ(Control<QCheckBox>(c.id)->isChecked(), c.checked) << c.id;
    }
    EXPECT_EQ(Text(Control<QLineEdit>(1018)), QStringLiteral("1"));
    EXPECT_EQ(Text(Control<QWidget>(1003)), QStringLiteral("播放"));
    auto* tabs = Control<QTabWidget>(1001);
    ASSERT_NE(tabs, nullptr);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("系统设置"), QStringLiteral("音频设置"), QStringLiteral("在播文件"),
                                   QStringLiteral("待播文件"), QStringLiteral("采集设置")}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Compares the widget itself, so a page placed under the wrong title is noticed even when the
    // titles are in order.
    EXPECT_EQ(tabs->currentWidget(), View()->System());
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentWidget(), View()->Audio());
    EXPECT_TRUE(View()->Switcher().Running());
    EXPECT_TRUE(View()->Timer().isActive());
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("无标题 - Vq8800play Demo"));
}

TEST_F(ViewStartup, BoardInformationAsShown) {
    ::setenv("QN_SIM_FPGA_VERSION", "0x020105", 1);
    // The board information block in the card's EEPROM: format 1, serial
    // number halves in bytes 245-246 and 251-252.
    ASSERT_TRUE(qn::cardsim::PokeEeprom(0, 242, 1));
    // The shown serial number joins the bytes in offset order, two hex digits each: AB, CD, 01 and
    // 23 give abcd0123. The first pair names its type so that the plain braces after it can be
    // converted.
    for (auto [offset, value] : {std::pair<uint8_t, uint8_t>{245, 0xAB}, {246, 0xCD}, {251, 0x01}, {252, 0x23}}) {
        ASSERT_TRUE(qn::cardsim::PokeEeprom(0, offset, value));
    }
    // Started after the bytes and the variable are set, because the view reads the board
    // information once while it starts.
    ASSERT_TRUE(StartDemo());
    EXPECT_EQ(Text(Control<QLineEdit>(1014)), QStringLiteral("abcd0123"));
    // One number for each byte of 0x020105: 02, 01 and 05 give 2.1.5, without leading zeros.
    EXPECT_EQ(Text(Control<QLineEdit>(1015)), QStringLiteral("2.1.5"));
    uint32_t board = 0;
    // The test sets no board version, so it asks for the current one and formats it with the
    // demo's own function; this checks that the field agrees with the card, not a fixed text.
    ASSERT_EQ(recorder_.Inner().Quarnel_GetBoardVersion(&board, 0), 1u);
    EXPECT_EQ(Text(Control<QLineEdit>(1016)), QString::fromStdString(FormatVersion(board)));
}

}  // namespace
}  // namespace qn::demo::playout::test
