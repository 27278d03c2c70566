// The system settings page: each radio button's calls, the buttons it checks
// at initialisation and after restore-defaults (which unchecks HDMI), the
// output routing S-Video leaves, and the input status it polls once a second.
#include <QAbstractButton>
#include <QLabel>

#include <cstdlib>

#include "platform/cardsim/InspectionIic.h"
#include "tests/demos/playout/PlayoutHarness.h"

namespace qn::demo::playout::test {
namespace {

using CallList = std::vector<std::string>;

// The tests click the page's radio buttons and compare the calls that each click adds to the
// journal, then read the buttons and the status label back. Card settings are written through the
// recorder's inner table where the page itself must not be involved, and a replaced call stands in
// for an HDMI input. What the page reads at initialisation has to be arranged before StartDemo,
// and the polling test stops the page's timer so that ticks come from the test alone.
class SystemDlgTest : public PlayoutTest {
protected:
    // click() runs the page's handler before it returns, so the new calls are already in the
    // journal. An unknown id fails the test and gives an empty list instead of a crash.
    CallList ClickAndCalls(int id) {
        const std::size_t before = Calls().size();
        auto* button = SystemControl<QAbstractButton>(id);
        EXPECT_NE(button, nullptr) << id;
        if (button != nullptr) button->click();
        return CallsSince(before);
    }
    // Expects an id that exists on the page; there is no null check.
    bool Checked(int id) { return SystemControl<QAbstractButton>(id)->isChecked(); }
    // Reports the video input as the HDMI capture device.
    void HdmiActive() {
        recorder_.Replace<&KitCalls::Quarnel_GetVideoSource>([](uint32_t* source, uint32_t) {
            *source = 10;
            // 1 is the calls' success value; with another result the page might not use the
            // source.
            return 1u;
        });
    }
};

TEST_F(SystemDlgTest, EachRadioButtonsCalls) {
    ASSERT_TRUE(StartDemo());
    struct Case {
        int id;
        CallList calls;
    };
    // The composite inputs set the source and then output 1, HDMI sets source and output to 10,
    // and S-Video sets its source alone, leaving the output as it was. The last argument is the
    // card.
    const Case cases[] = {
        {1056, {"Quarnel_SetVideoMode(1, 0)"}},
        {1061, {"Quarnel_SetVideoMode(0, 0)"}},
        {1057, {"Quarnel_SetInnerOrExtraSync(0, 0)"}},
        {1106, {"Quarnel_SetInnerOrExtraSync(1, 0)"}},
        {1107, {"Quarnel_SetInnerOrExtraSync(2, 0)"}},
        {1020, {"Quarnel_SetVideoSource(0, 0)", "Quarnel_SetVideoOutput(1, 0)"}},
        {1021, {"Quarnel_SetVideoSource(2, 0)", "Quarnel_SetVideoOutput(1, 0)"}},
        {1102, {"Quarnel_SetVideoSource(1, 0)"}},
        {1103, {"Quarnel_SetVideoSourceEx(10, \"PCIe HD Capture Device\", 0)", "Quarnel_SetVideoOutput(10, 0)"}},
        {1080, {"Quarnel_SetVideoRelayMode(0, 0)"}},
        {1081, {"Quarnel_SetVideoRelayMode(1, 0)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClickAndCalls(c.id), c.calls) << c.id;
        EXPECT_TRUE(Checked(c.id)) << c.id;
    }
    // The ids are written as text so that they fit into one array with the captions, and are
    // turned back into numbers below.
    const char* const captions[][2] = {{"1056", "PAL"},      {"1061", "NTSC"}, {"1057", "内同步"}, {"1106", "外同步"},
                                       {"1107", "视频同步"}, {"1020", "CVBS"}, {"1021", "CVBS2"},  {"1102", "SVIDEO"},
                                       {"1103", "HDMI"},     {"1080", "直通"}, {"1081", "正常"}};
    for (const auto& c : captions) {
        EXPECT_EQ(Text(SystemControl<QAbstractButton>(std::atoi(c[0]))), QString::fromUtf8(c[1])) << c[0];
    }
}

TEST_F(SystemDlgTest, InitialisationShowsTheCardsSettings) {
    // Settings the page reads, made by a first run: NTSC, external sync,
    // S-Video, relay normal.
    ASSERT_TRUE(StartDemo());
    // Written through the inner table, so the page's buttons do not follow; only the second start
    // can bring them into line.
    ASSERT_EQ(recorder_.Inner().Quarnel_SetVideoMode(0, 0), 1u);
    ASSERT_EQ(recorder_.Inner().Quarnel_SetInnerOrExtraSync(1, 0), 1u);
    ASSERT_EQ(recorder_.Inner().Quarnel_SetVideoSource(1, 0), 1u);
    ASSERT_EQ(recorder_.Inner().Quarnel_SetVideoRelayMode(1, 0), 1u);
    CloseDemo();
    // The settings stay with the simulated card while the demo is closed, and the new page reads
    // them.
    ASSERT_TRUE(StartDemo());
    for (int id : {1061, 1106, 1102, 1081}) EXPECT_TRUE(Checked(id)) << id;
    // With the four above these make up all eleven buttons, so each of the four groups is shown to
    // have one button checked.
    for (int id : {1056, 1057, 1107, 1020, 1021, 1103, 1080}) EXPECT_FALSE(Checked(id)) << id;
}

TEST_F(SystemDlgTest, WithHdmiActiveInitialisationShowsCvbsAndRestoreShowsSvideo) {
    // Before StartDemo, because the page asks for the source while it initialises.
    HdmiActive();
    ASSERT_TRUE(StartDemo());
    EXPECT_TRUE(Checked(1020)) << "CVBS at initialisation";
    EXPECT_FALSE(Checked(1103));
    const std::size_t before = Calls().size();
    Click(2);
    // After the restore the page reads sync, source and mode again, but not the relay mode.
    EXPECT_EQ(CallsSince(before), (CallList{"Quarnel_RestoreDefault(0)", "Quarnel_GetInnerOrExtraSync(out, 0)",
                                            "Quarnel_GetVideoSource(out, 0)", "Quarnel_GetVideoMode(out, 0)"}));
    // The source reported is still 10. Initialisation shows that value as CVBS and the restore
    // shows it as S-Video, so the two paths must not be merged without changing what is seen.
    EXPECT_TRUE(Checked(1102)) << "S-Video after restore";
    EXPECT_FALSE(Checked(1020));
    EXPECT_FALSE(Checked(1021));
    // HDMI chosen on the page: the restore's S-Video takes its place, never
    // two inputs checked at once.
    ClickAndCalls(1103);
    ASSERT_TRUE(Checked(1103));
    Click(2);
    EXPECT_TRUE(Checked(1102));
    EXPECT_FALSE(Checked(1103));
}

TEST_F(SystemDlgTest, SvideoAfterHdmiKeepsTheHdmiOutput) {
    ASSERT_TRUE(StartDemo());
    // Looks through the whole journal and keeps the last match, so it also finds an output set by
    // an earlier click; the text is empty if none was set.
    const auto lastOutput = [&] {
        std::string last;
        for (const std::string& call : Calls())
            if (call.rfind("Quarnel_SetVideoOutput(", 0) == 0) last = call;
        return last;
    };
    ClickAndCalls(1103);
    EXPECT_EQ(ClickAndCalls(1102), CallList{"Quarnel_SetVideoSource(1, 0)"});
    EXPECT_EQ(lastOutput(), "Quarnel_SetVideoOutput(10, 0)") << "the routing stays the HDMI input's";
    // Choosing composite is what moves the output from 10 back to 1.
    ClickAndCalls(1020);
    EXPECT_EQ(lastOutput(), "Quarnel_SetVideoOutput(1, 0)") << "composite takes the card's own routing again";
}

TEST_F(SystemDlgTest, InputStatusFollowsTheSignalOnceASecond) {
    ASSERT_TRUE(StartDemo());
    CSystemDlg* page = View()->System();
    // With the timer running, ticks between the checks would shift the count and make the polls
    // unpredictable.
    page->StopTimer();
    auto* status = SystemControl<QLabel>(1000);
    ASSERT_NE(status, nullptr);
    const auto polls = [&] { return recorder_.Journal().Count("Quarnel_GetVideoInputStatus(out, 0)"); };
    // Ticks, each checked: a poll on every 50th, the first included.
    const auto tick = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            // The count is read before Tick, since that value decides the poll: 0, 50 and 100
            // poll, 1 to 49 do not.
            const uint32_t before = page->Ticks();
            const std::size_t polled = polls();
            page->Tick();
            EXPECT_EQ(polls() - polled, before % 50 == 0 ? 1u : 0u) << "tick " << before;
        }
    };
    while (page->Ticks() % 50 != 0) tick(1);
    ASSERT_TRUE(qn::cardsim::SetDecoderSignal(0, 0, true));
    // The loop above stopped at a multiple of 50, so this single tick polls and shows the signal
    // just set.
    tick(1);
    EXPECT_EQ(Text(status), QStringLiteral("正常"));
    ASSERT_TRUE(qn::cardsim::SetDecoderSignal(0, 0, false));
    // If the poll above was at count 0, these are counts 1 to 49: the signal is gone but the label
    // keeps its old text.
    tick(49);
    EXPECT_EQ(Text(status), QStringLiteral("正常")) << "not polled within the second";
    // Count 50 in the same example, the next poll, which finds the signal gone.
    tick(1);
    EXPECT_EQ(Text(status), QStringLiteral("未连接"));
}

TEST_F(SystemDlgTest, TheFirstTimerTickPolls) {
    // Set before the start, because the first tick may come as soon as events are handled.
    ASSERT_TRUE(qn::cardsim::SetDecoderSignal(0, 0, true));
    ASSERT_TRUE(StartDemo());
    ASSERT_TRUE(WaitFor([&] { return View()->System()->Ticks() >= 1; }));
    // One poll, although more ticks than one may have passed: the next is not due until count 50.
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_GetVideoInputStatus(out, 0)"), 1u);
    EXPECT_EQ(Text(SystemControl<QLabel>(1000)), QStringLiteral("正常"));
}

}  // namespace
}  // namespace qn::demo::playout::test
