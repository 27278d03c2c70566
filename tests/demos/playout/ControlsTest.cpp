// The view's controls: play, pause, stop and switch before any file, the
// rate, the switches, the timer's texts, and the choice and opening of the
// cued file ("浏览") with its analysis.
#include <QCheckBox>
#include <QLineEdit>

#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/support/MediaFixtures.h"

namespace qn::demo::playout::test {
namespace {

using CallList = std::vector<std::string>;

// Starts the demo in SetUp(), so each test begins with the controls as first shown and no file
// cued.
class Controls : public PlayoutTest {
protected:
    void SetUp() override {
        PlayoutTest::SetUp();
        ASSERT_TRUE(StartDemo());
    }
    // Clicks `id` and returns the calls it made.
    CallList ClickAndCalls(int id) {
        // The journal already holds the start-up calls. Remembering its length first limits the
        // result to what this click added.
        const std::size_t before = PlayoutTest::Calls().size();
        Click(id);
        return CallsSince(before);
    }
};

TEST_F(Controls, PlayPauseStopAndSwitchBeforeAnyFile) {
    struct Step {
        int id;
        const char* caption;  // of 1003 afterwards
        CallList calls;
    };
    // The steps run in order on one view, and each relies on the state left by the one before.
    // Button 1003 shows what its next press will do: "暂停" while playing, "播放" when paused or
    // stopped. Stop disables playback after stopping, which is why the switch in the fourth step
    // has to enable it again.
    const Step steps[] = {
        {1003, "暂停", {"Quarnel_EnableMediaFilePlayback(0)", "Quarnel_MediaPlay(0)"}},
        {1003, "播放", {"Quarnel_MediaPause(0)"}},
        {1007, "播放", {"Quarnel_MediaStop(0)", "Quarnel_DisableMediaFilePlayback(0)"}},
        // Switching with no file cued still enables playback and switches.
        {1004, "暂停", {"Quarnel_EnableMediaFilePlayback(0)", "Quarnel_MediaSwitch(0)"}},
        {1003, "播放", {"Quarnel_MediaPause(0)"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(ClickAndCalls(s.id), s.calls);
        EXPECT_EQ(Text(Control<QWidget>(1003)), QString::fromUtf8(s.caption));
    }
}

TEST_F(Controls, RateAsTyped) {
    struct Case {
        const char* text;
        const char* call;
    };
    // The number at the start of the text is used and the rest dropped: " 2x" gives 2 despite the
    // leading space, and "abc", with no number at all, gives 0. The call is sent in each case.
    for (const Case& c : {Case{"1.5", "Quarnel_MediaSetRate(1.5, 0)"}, Case{"abc", "Quarnel_MediaSetRate(0, 0)"},
                          Case{" 2x", "Quarnel_MediaSetRate(2, 0)"}}) {
        Control<QLineEdit>(1018)->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(ClickAndCalls(1017), CallList{c.call}) << c.text;
    }
}

TEST_F(Controls, SwitchesAndTheirCalls) {
    // The level bars are drawn into these four labels. Their handles differ from run to run, so
    // the expected call texts are built from the live controls.
    const std::string left = WindowOf(1098), right = WindowOf(1099);
    const std::string inLeft = WindowOf(1100), inRight = WindowOf(1101);
    // Mixed Chinese and Latin text shows that the log name reaches the kit without losing
    // characters.
    Control<QLineEdit>(1026)->setText(QStringLiteral("演示log"));
    struct Case {
        int id;
        CallList calls;
    };
    // The order matters, because most ids appear twice and the second click undoes the first. The
    // first row of a pair also tells the initial state: preview window 0 starts enabled, so its
    // first call disables it, while window 1 starts disabled. For the level bars the first click
    // sends mode 5 with a null window, and the second gives the windows back, with mode 1 for the
    // file and mode 2 for the live input. Button 2 restores the defaults and then reads three
    // settings back.
    const Case cases[] = {
        {1077, {"Quarnel_DisableVideoPreviewWindow(0, 0)"}},
        {1077, {"Quarnel_EnableVideoPreviewWindow(0, 0)"}},
        {1078, {"Quarnel_EnableVideoPreviewWindow(1, 0)"}},
        {1078, {"Quarnel_DisableVideoPreviewWindow(1, 0)"}},
        {1097,
         {"Quarnel_MediaSetVolumnShowBarMode(1, 5, null, 0)", "Quarnel_MediaSetVolumnShowBarMode(2, 5, null, 0)"}},
        {1097,
         {"Quarnel_MediaSetVolumnShowBarMode(1, 1, " + left + ", 0)",
          "Quarnel_MediaSetVolumnShowBarMode(2, 1, " + right + ", 0)"}},
        {1124,
         {"Quarnel_CapturedStreamSetVolumnShowBarMode(1, 5, null, 0)",
          "Quarnel_CapturedStreamSetVolumnShowBarMode(2, 5, null, 0)"}},
        {1124,
         {"Quarnel_CapturedStreamSetVolumnShowBarMode(1, 2, " + inLeft + ", 0)",
          "Quarnel_CapturedStreamSetVolumnShowBarMode(2, 2, " + inRight + ", 0)"}},
        {1114, {"Quarnel_EnableShowSafeMargins(0)"}},
        {1114, {"Quarnel_DisableShowSafeMargins(0)"}},
        {1081, {"Quarnel_SetPlayBackWriteCardDisable(0)"}},
        {1081, {"Quarnel_SetPlayBackWriteCardEnable(0)"}},
        {1082, {"Quarnel_SetWriteFlag(0, 0)"}},
        {1082, {"Quarnel_SetWriteFlag(1, 0)"}},
        {1027, {"Quarnel_SetWriteLogFileName(\"演示log\", 0)"}},
        // Switches the view keeps for itself.
        {1079, {}},
        {1080, {}},
        // The board's register test is shown but bound to nothing.
        {1009, {}},
        {2,
         {"Quarnel_RestoreDefault(0)", "Quarnel_GetInnerOrExtraSync(out, 0)", "Quarnel_GetVideoSource(out, 0)",
          "Quarnel_GetVideoMode(out, 0)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClickAndCalls(c.id), c.calls) << c.id;
    }
}

TEST_F(Controls, TimerShowsTheTimeCodeAndBothStates) {
    // With the timer stopped, the texts change only through the explicit Tick() calls below, after
    // both states have been set.
    View()->Timer().stop();
    uint32_t onAir = 0, cued = 0;
    recorder_.Replace<&KitCalls::Quarnel_MediaGetTimeCode>([](uint32_t* code, uint32_t) {
        *code = 0x01023B18u;
        return 1u;
    });
    // The two status stubs read the locals by reference, so each case changes what the kit reports
    // without installing new stubs.
    recorder_.Replace<&KitCalls::Quarnel_MediaGetStatus>([&onAir](uint32_t* state, uint32_t) {
        *state = onAir;
        return 1u;
    });
    recorder_.Replace<&KitCalls::Quarnel_MediaNextGetStatus>([&cued](uint32_t* state, uint32_t) {
        *state = cued;
        return 1u;
    });
    struct Case {
        uint32_t onAir, cued;
        const char* onAirText;
        const char* cuedText;
    };
    // The two states have separate meanings: 1 is "暂停" on air but "打开" for the cued file, and 2
    // means something only on air. Values without a text of their own, such as 4 on air or 2 cued,
    // show "空".
    for (const Case& c : {Case{0, 0, "空", "空"}, Case{1, 1, "暂停", "打开"}, Case{2, 2, "播放", "空"},
                          Case{3, 0, "停止", "空"}, Case{4, 1, "空", "打开"}}) {
        onAir = c.onAir;
        cued = c.cued;
        View()->Tick();
        EXPECT_EQ(Text(Control<QWidget>(1058)), QString::fromUtf8(c.onAirText)) << c.onAir;
        EXPECT_EQ(Text(Control<QWidget>(1065)), QString::fromUtf8(c.cuedText)) << c.cued;
    }
    // Each byte of the code is one field, highest byte first: 0x01023B18 splits into 0x01, 0x02,
    // 0x3B = 59 and 0x18 = 24.
    EXPECT_EQ(Text(Control<QLineEdit>(1008)), QStringLiteral("01:02:59:24"));
}

TEST_F(Controls, TheRealTimerPollsTheOnAirFile) {
    const std::size_t polls = recorder_.Journal().Count("Quarnel_MediaGetTimeCode(out, 0)");
    // Counting three polls beyond those already in the journal shows that the timer repeats, and
    // that the texts checked next come from its ticks.
    ASSERT_TRUE(WaitFor([&] { return recorder_.Journal().Count("Quarnel_MediaGetTimeCode(out, 0)") >= polls + 3; }));
    // Nothing on air: the kit clears the time code.
    EXPECT_EQ(Text(Control<QLineEdit>(1008)), QStringLiteral("00:00:00:00"));
    EXPECT_EQ(Text(Control<QWidget>(1058)), QStringLiteral("空"));
    EXPECT_EQ(Text(Control<QWidget>(1065)), QStringLiteral("空"));
}

// ---- the cued file

enum class Analysis { Off, Succeeds, FailsOnce, FailsTwice };

// One way the choice of a file can go: how the analysis and the open turn out, the two switches,
// and the calls and message that must follow.
struct BrowseCase {
    const char* name;
    Analysis analysis;
    bool dvdSubPicture;
    uint32_t openResult;
    CallList calls;       // with PATH for the chosen file
    // An empty string means that no message box may appear.
    const char* message;  // or ""
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }

class Browse : public PlayoutTest, public ::testing::WithParamInterface<BrowseCase> {};

// Replaces the first PATH only, and returns a call without one unchanged. The caller passes the
// path already in quotes, as the journal writes it.
std::string WithPath(std::string call, const std::string& path) {
    const std::size_t at = call.find("PATH");
    return at == std::string::npos ? call : call.replace(at, 4, path);
}

TEST_P(Browse, AnalysisThenOpen) {
    const BrowseCase& c = GetParam();
    const std::string path = qn::test::MediaFixturePath(qn::test::MediaFixture::Mpeg2Program420);
    ASSERT_TRUE(StartDemo());
    int analyses = 0;
    const Analysis analysis = c.analysis;
    // The outcome is reported through the failed flag; the return value is 1 even when the
    // analysis fails. Under FailsOnce the counter makes the first run fail and the second succeed,
    // which exercises the page's single retry.
    recorder_.Replace<&KitCalls::Quarnel_GetAnalyzedMediaFileInformation>(
        [&analyses, analysis](const wchar_t*, uint32_t, uint32_t* failed, MediaFileInformation* info, uint32_t) {
            ++analyses;
            const bool fails = analysis == Analysis::FailsTwice || (analysis == Analysis::FailsOnce && analyses == 1);
            *info = MediaFileInformation{};
            *failed = fails ? 1 : 0;
            // Only a good analysis names the demultiplexer: 1 here.
            info->demultiplexer = fails ? 0 : 1;
            return 1u;
        });
    recorder_.ReplaceResult<&KitCalls::Quarnel_MediaNextOpen>(c.openResult);
    // Both switches start on, so one click turns them off. They must be set before the file is
    // chosen, since the choice starts the analysis and the open at once.
    if (c.analysis == Analysis::Off) Click(1079);
    if (!c.dvdSubPicture) Click(1080);

    const std::size_t before = Calls().size();
    modals_.Expect(ChooseFile(QString::fromStdString(path)));
    Click(1002);
    CallList expected;
    for (const std::string& call : c.calls) expected.push_back(WithPath(call, "\"" + path + "\""));
    EXPECT_EQ(CallsSince(before), expected);
    EXPECT_EQ(modals_.Messages(), std::string(c.message).empty() ? QStringList{} : QStringList{c.message});
    EXPECT_EQ(Text(Control<QLineEdit>(1000)), QString::fromStdString(path));

    // The path stays chosen whatever came of it: the next end of file opens it again.
    const std::size_t beforeEnd = Calls().size();
    // Signals the end of file by hand, as no file is really playing. The view reacts later, so the
    // test waits for the switch, which is the last of the three expected calls; once it is in the
    // journal, the other two are as well.
    ASSERT_TRUE(qn::os::SetEvent(View()->EndOfFileEvent()));
    ASSERT_TRUE(WaitFor([&] { return recorder_.Journal().Count("Quarnel_MediaSwitch(0)") == 1; }));
    // The file is opened again without a new analysis or demultiplexer number, even where the
    // first open was refused or never tried.
    EXPECT_EQ(CallsSince(beforeEnd),
              (CallList{std::string("Quarnel_MediaSetDVDSubEnable(") + (c.dvdSubPicture ? "1" : "0") + ", 0)",
                        WithPath("Quarnel_MediaNextOpen(PATH, 0)", "\"" + path + "\""), "Quarnel_MediaSwitch(0)"}));
}

const char kAnalysis[] = "Quarnel_GetAnalyzedMediaFileInformation(PATH, 80, out, out, 0)";

// A failed analysis is repeated once. After two failures the file is neither given a demultiplexer
// nor opened, and only the message appears. A refused open gets the full sequence and then its own
// message. With the analysis off, no demultiplexer number is sent either. The case names become
// part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, Browse,
    ::testing::Values(BrowseCase{"AnalysedAndOpened",
                                 Analysis::Succeeds,
                                 true,
                                 1,
                                 {kAnalysis, "Quarnel_MediaNextSetDemultiplexerNumber(1, 0)",
                                  "Quarnel_MediaSetDVDSubEnable(1, 0)", "Quarnel_MediaNextOpen(PATH, 0)"},
                                 ""},
                      BrowseCase{"SecondAnalysisGood",
                                 Analysis::FailsOnce,
                                 true,
                                 1,
                                 {kAnalysis, kAnalysis, "Quarnel_MediaNextSetDemultiplexerNumber(1, 0)",
                                  "Quarnel_MediaSetDVDSubEnable(1, 0)", "Quarnel_MediaNextOpen(PATH, 0)"},
                                 ""},
                      BrowseCase{"AnalysisFailsTwice",
                                 Analysis::FailsTwice,
                                 true,
                                 1,
                                 {kAnalysis, kAnalysis},
                                 "素材文件存在问题，请重新转码！"},
                      BrowseCase{"OpenRefused",
                                 Analysis::Succeeds,
                                 true,
                                 0,
                                 {kAnalysis, "Quarnel_MediaNextSetDemultiplexerNumber(1, 0)",
                                  "Quarnel_MediaSetDVDSubEnable(1, 0)", "Quarnel_MediaNextOpen(PATH, 0)"},
                                 "打开文件失败！"},
                      BrowseCase{"NotAnalysedNoSubPictures",
                                 Analysis::Off,
                                 false,
                                 1,
                                 {"Quarnel_MediaSetDVDSubEnable(0, 0)", "Quarnel_MediaNextOpen(PATH, 0)"},
                                 ""}),
    [](const ::testing::TestParamInfo<BrowseCase>& info) { return std::string(info.param.name); });

TEST_F(Controls, BrowseCancelledChangesNothing) {
    const std::size_t before = Calls().size();
    QStringList buttons;
    // Cancels the dialog after noting its button texts in the list, which therefore has to outlive
    // the click.
    modals_.Expect(qn::demo::test::CancelKeepingButtons(&buttons));
    Click(1002);
    // The file dialog speaks the interface's language.
    EXPECT_TRUE(qn::demo::test::NoneEnglish(buttons)) << buttons.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(CallsSince(before).empty());
    EXPECT_TRUE(Text(Control<QLineEdit>(1000)).isEmpty());
    // The switcher must hold no path either, otherwise the next end of file would open something
    // the user never confirmed.
    EXPECT_TRUE(View()->Switcher().Path().empty());
}

}  // namespace
}  // namespace qn::demo::playout::test
