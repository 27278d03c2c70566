// The overlay demo's test harness: the program in process on the offscreen
// platform as the overlay client (tests/demos/common/DemoHarness.h), beside
// owner processes (tests/support/CardHolder.h) that own the cards with media
// and the live input off, so that their output is black with the client's
// drawing laid over it (tests/support/OverlayOnBlack.h).
#pragma once

#include <QAction>

#include <cstdint>
#include <memory>
#include <vector>

#include "demos/overlay/ChildView.h"
#include "demos/overlay/MainFrame.h"
#include "demos/overlay/OverlayDemo.h"
#include "platform/cardsim/InspectionFpga.h"
#include "tests/demos/common/DemoHarness.h"

namespace qn::demo::overlay::test {

using qn::demo::test::CancelDialog;
using qn::demo::test::ChooseFiles;
using qn::demo::test::KitCallRecorder;
using qn::demo::test::ModalWatcher;
using qn::demo::test::WaitFor;

// The card dialog answered: the position chosen, then OK.
ModalWatcher::Handler ChooseCard(int position);
// A dialog's button clicked (by its id).
ModalWatcher::Handler Press(int id);

// A process that owns `card` (open mode 1) and plays black; null when it did not open.
std::unique_ptr<qn::test::CardHolder> StartOwner(uint32_t card);

// The first entry of the card's play-out log with `hash` at card time `from`
// or later, waiting at most `ms` of real time.
bool WaitForOnAir(uint32_t card, uint64_t hash, uint64_t from, int ms, qn::cardsim::PlayoutEntry* found);
// The hashes put on air from card time `from` on.
std::vector<uint64_t> OnAirSince(uint32_t card, uint64_t from);

// The client's overlay buffer of an opened card (720 x 576 pixels), or null.
const uint32_t* ClientBuffer(const KitCallRecorder& recorder, uint32_t card);

class OverlayTest : public qn::demo::test::DemoTest {
protected:
    explicit OverlayTest(unsigned cards = 1) : DemoTest(cards) {}
    void TearDown() override;

    // The program's start-up with the card dialog answered by `chooser`;
    // whether the program runs on.
    bool StartDemo(ModalWatcher::Handler chooser = ChooseCard(0));
    // Closes every window and ends the program.
    void CloseDemo();

    CMainFrame* Window(std::size_t i = 0) const {
        return demo_ != nullptr && i < demo_->Windows().size() ? demo_->Windows()[i] : nullptr;
    }
    CChildView* View(std::size_t i = 0) const { return Window(i) != nullptr ? Window(i)->View() : nullptr; }
    // Runs a command of a window (its action); modal dialogs it opens are
    // answered by the handlers queued before.
    void Trigger(int id, std::size_t window = 0);

    std::unique_ptr<OverlayDemo> demo_;
};

// A card window on card 0, owned by a process of its own that plays black.
class OwnedCardTest : public OverlayTest {
protected:
    void SetUp() override;
    // Waits (at most kOnAirMs) for the window's worker to have published `n` frames in all.
    bool PublishedFrames(uint64_t n);

    static constexpr int kOnAirMs = 20000;
    std::unique_ptr<qn::test::CardHolder> owner_;
};

}  // namespace qn::demo::overlay::test
