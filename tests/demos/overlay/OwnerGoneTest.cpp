// Two cards, each with an owner process: each window publishes to its own
// card and closing both ends the program. An owner killed (-9) leaves its
// window's publish waiting without stalling the toolkit's thread or the other
// window; closing the waiting window is quick and closes its card; a new
// owner started instead gets the waiting frame.
#include <QElapsedTimer>

#include "demos/common/OverlayPublish.h"
#include "demos/overlay/ColorBars.h"
#include "platform/cardsim/CardSim.h"
#include "tests/demos/overlay/OverlayHarness.h"
#include "tests/support/OverlayOnBlack.h"

namespace qn::demo::overlay::test {
namespace {

constexpr int kOnAirMs = 20000;

class TwoCards : public OverlayTest {
protected:
    TwoCards() : OverlayTest(2) {}
    void SetUp() override {
        OverlayTest::SetUp();
        if (HasFatalFailure()) return;
        for (uint32_t card = 0; card < 2; ++card) {
            owners_[card] = StartOwner(card);
            ASSERT_NE(owners_[card], nullptr) << card;
        }
        ASSERT_TRUE(StartDemo(ChooseCard(0)));
        ASSERT_NE(Window(0), nullptr);
        // Command 32771 starts the second window.
        modals_.Expect(ChooseCard(1));
        Trigger(32771);
        ASSERT_NE(Window(1), nullptr);
        ASSERT_EQ(View(1)->CardIndex(), 1u);
        EXPECT_EQ(Window(1)->windowTitle(), QStringLiteral("CgDemoVq8800 Card 1"));
    }
    // Opens the colour-bar dialog of a window (publishing the 75 % bars) and
    // presses a pattern's button, then OK.
    void Bars(std::size_t window, int button = 0) {
        modals_.Expect([button](QWidget* dialog) {
            if (button != 0) Press(button)(dialog);
            Press(1)(dialog);
        });
        Trigger(32774, window);
    }
    bool OnAir(uint32_t card, const std::vector<uint32_t>& drawing, uint64_t from) {
        qn::cardsim::PlayoutEntry entry{};
        return WaitForOnAir(card, qn::test::OverlayOnBlackHash(drawing), from, kOnAirMs, &entry);
    }

    std::unique_ptr<qn::test::CardHolder> owners_[2];
};

TEST_F(TwoCards, EachWindowPublishesToItsCardAndClosingBothEnds) {
    const uint64_t from0 = qn::cardsim::CardTime100ns(0), from1 = qn::cardsim::CardTime100ns(1);
    Bars(0);
    Bars(1, 1029);
    EXPECT_TRUE(OnAir(0, ColorBarFrame(2), from0));
    EXPECT_TRUE(OnAir(1, ColorBarFrame(0), from1));
    const std::vector<uint64_t> card0 = OnAirSince(0, from0);
    EXPECT_EQ(std::count(card0.begin(), card0.end(), qn::test::OverlayOnBlackHash(ColorBarFrame(0))), 0)
        << "card 1's pattern stays off card 0";
    Window(1)->close();
    EXPECT_FALSE(demo_->HasEnded());
    Window(0)->close();
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseCard(0)"), 1u);
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseCard(1)"), 1u);
    EXPECT_TRUE(WaitFor([&] { return demo_->HasEnded(); }, 5000));
}

TEST_F(TwoCards, AKilledOwnerStallsOnlyItsOwnPublishAndTheCloseIsQuick) {
    owners_[0]->Kill();
    Bars(0);
    // The publish retries (each try waits for the owner's answer)...
    ASSERT_TRUE(WaitFor([&] { return recorder_.Journal().Count("Quarnel_CgUpdateOneFrame(0)") >= 2; }, kOnAirMs));
    EXPECT_EQ(View(0)->Worker().Published(), 0u);
    // ... while the toolkit's thread and the other card's window go on.
    const uint64_t from1 = qn::cardsim::CardTime100ns(1);
    Bars(1);
    EXPECT_TRUE(WaitFor([&] { return View(1)->Worker().Published() == 1; }, kOnAirMs));
    EXPECT_TRUE(OnAir(1, ColorBarFrame(2), from1));

    QElapsedTimer clock;
    clock.start();
    Window(0)->close();
    EXPECT_LT(clock.elapsed(), 1500) << "closing ends the waiting publish";
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseCard(0)"), 1u);
    EXPECT_EQ(demo_->Windows().size(), 1u);
}

TEST_F(TwoCards, ANewOwnerGetsTheWaitingFrame) {
    owners_[0]->Kill();
    Bars(0);
    ASSERT_TRUE(WaitFor([&] { return recorder_.Journal().Count("Quarnel_CgUpdateOneFrame(0)") >= 2; }, kOnAirMs));
    const uint64_t from = qn::cardsim::CardTime100ns(0);
    owners_[0] = StartOwner(0);
    ASSERT_NE(owners_[0], nullptr) << "a new owner adopts the card";
    EXPECT_TRUE(WaitFor([&] { return View(0)->Worker().Published() == 1; }, kOnAirMs));
    EXPECT_TRUE(OnAir(0, ColorBarFrame(2), from));
}

}  // namespace
}  // namespace qn::demo::overlay::test
