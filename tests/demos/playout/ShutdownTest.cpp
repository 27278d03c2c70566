// Shut-down from the main window's close: the switch thread ends without
// opening anything, the end-of-file event and the card are closed once each,
// within 2 s, and another process can then own the card; also for the card
// opened without hardware when the machine has none.
#include <QElapsedTimer>

#include <algorithm>

#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/support/MediaFixtures.h"

namespace qn::demo::playout::test {
namespace {

class Shutdown : public PlayoutTest, public ::testing::WithParamInterface<unsigned> {
protected:
    Shutdown() : PlayoutTest(GetParam()) {}
};

TEST_P(Shutdown, EndsTheThreadAndClosesTheCardOnce) {
    ASSERT_TRUE(StartDemo());
    const uint32_t card = Card();
    const uint32_t mode = GetParam() == 0 ? (QN_OPEN_OWNER | QN_OPEN_NO_HARDWARE) : QN_OPEN_OWNER;
    const QnHandle endOfFile = View()->EndOfFileEvent();
    ASSERT_NE(endOfFile, QnHandle{0});
    // A file chosen: an end of file would open it again.
    recorder_.ReplaceResult<&KitCalls::Quarnel_MediaNextOpen>(1u);
    Click(1079);
    modals_.Expect(
        ChooseFile(QString::fromStdString(qn::test::MediaFixturePath(qn::test::MediaFixture::Mpeg2Program420))));
    Click(1002);
    ASSERT_FALSE(View()->Switcher().Path().empty());

    qn::test::CardHolder holder(QN_SDK_CARD_HELPER);
    ASSERT_TRUE(holder.ready());
    EXPECT_FALSE(HolderOpens(holder, mode, card)) << "the demo owns the card";

    recorder_.Journal().Add("-- close");
    QElapsedTimer clock;
    clock.start();
    Window()->close();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(View()->Switcher().Running());
    EXPECT_FALSE(View()->CardOpened());
    EXPECT_FALSE(View()->Timer().isActive());
    EXPECT_FALSE(View()->System()->Timer().isActive());

    std::vector<std::string> all = recorder_.Journal().Calls();
    const auto mark = std::find(all.begin(), all.end(), "-- close");
    ASSERT_NE(mark, all.end());
    const std::vector<std::string> afterClose(mark + 1, all.end());
    const std::string c = std::to_string(card);
    EXPECT_EQ(afterClose, (std::vector<std::string>{
                              "Quarnel_CloseEndOfFilePlaybackEvent(" + std::to_string(endOfFile) + ", " + c + ")",
                              "Quarnel_CloseCard(" + c + ")"}));
    // A second close and the window's end close nothing again.
    Window()->close();
    CloseDemo();
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseCard("), 1u);
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseEndOfFilePlaybackEvent("), 1u);
    EXPECT_TRUE(HolderOpens(holder, mode, card)) << "the card is free for another owner";
    EXPECT_TRUE(HolderCloses(holder, card));
}

INSTANTIATE_TEST_SUITE_P(Cards, Shutdown, ::testing::Values(1u, 0u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param == 0 ? std::string("WithoutHardware") : std::string("OneCard");
                         });

}  // namespace
}  // namespace qn::demo::playout::test
