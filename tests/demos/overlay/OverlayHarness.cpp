/*
 * Runs the demo against a simulated card and watches it from two sides: the drawing in the
 * client's own buffer, and the frames in the card's play-out log. `OwnedCardTest` starts the owner
 * process first and then the demo, whose card dialog is answered by a queued handler. A test then
 * triggers a command, waits for the worker's published count and looks for the expected hash on
 * air. Handlers must be queued before the call that opens their dialog.
 */
#include "tests/demos/overlay/OverlayHarness.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include <chrono>
#include <thread>

namespace qn::demo::overlay::test {

ModalWatcher::Handler ChooseCard(int position) {
    return [position](QWidget* modal) {
        auto* list = modal->findChild<QComboBox*>(QStringLiteral("id1000"));
        // A position past the end leaves the selection as it is, and OK is pressed all the same.
        if (list != nullptr && position < list->count()) list->setCurrentIndex(position);
        Press(1)(modal);
    };
}

ModalWatcher::Handler Press(int id) {
    return [id](QWidget* modal) {
        if (auto* button = modal->findChild<QAbstractButton*>(QStringLiteral("id%1").arg(id))) {
            button->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            // Without the button the dialog is rejected, so that it does not stay open and block
            // the test.
            dialog->reject();
        }
    };
}

std::unique_ptr<qn::test::CardHolder> StartOwner(uint32_t card) {
    auto owner = std::make_unique<qn::test::CardHolder>(QN_SDK_CARD_HELPER);
    if (!owner->ready() || !qn::demo::test::HolderOpens(*owner, QN_OPEN_OWNER, card)) return nullptr;
    // Live input would replace the black background that the expected hashes are computed on.
    if (owner->Ask("liveoff " + std::to_string(card)) != "liveoff 1") return nullptr;
    return owner;
}

bool WaitForOnAir(uint32_t card, uint64_t hash, uint64_t from, int ms, qn::cardsim::PlayoutEntry* found) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        for (const qn::cardsim::PlayoutEntry& e :
             qn::cardsim::GetPlayoutLog(card, qn::cardsim::FpgaRing::VideoPlayback, 0)) {
            if (e.hash == hash && e.cardTime100ns >= from) {
                *found = e;
                return true;
            }
        }
        // The deadline is checked after the scan, so the log is read at least once even with `ms`
        // at 0.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<uint64_t> OnAirSince(uint32_t card, uint64_t from) {
    std::vector<uint64_t> out;
    for (const qn::cardsim::PlayoutEntry& e :
         qn::cardsim::GetPlayoutLog(card, qn::cardsim::FpgaRing::VideoPlayback, 0)) {
        // Repeated hashes are kept, in the order of the log.
        if (e.cardTime100ns >= from) out.push_back(e.hash);
    }
    return out;
}

const uint32_t* ClientBuffer(const KitCallRecorder& recorder, uint32_t card) {
    void* address = nullptr;
    // Goes past the recorder, so this call does not appear in the journal that tests compare call
    // by call.
    recorder.Inner().Quarnel_CgGetBufferAddress(&address, card);
    return static_cast<const uint32_t*>(address);
}

void OverlayTest::TearDown() {
    CloseDemo();
    DemoTest::TearDown();
}

bool OverlayTest::StartDemo(ModalWatcher::Handler chooser) {
    demo_ = std::make_unique<OverlayDemo>(recorder_.Table());
    modals_.Expect(std::move(chooser));
    const bool running = demo_->Start();
    QApplication::processEvents();
    return running;
}

void OverlayTest::CloseDemo() {
    if (demo_ == nullptr) return;
    demo_.reset();
    QApplication::processEvents();
}

void OverlayTest::Trigger(int id, std::size_t window) {
    ASSERT_NE(Window(window), nullptr);
    QAction* action = Window(window)->Command(id);
    ASSERT_NE(action, nullptr) << id;
    ASSERT_TRUE(action->isEnabled()) << id;
    action->trigger();
    QApplication::processEvents();
}

void OwnedCardTest::SetUp() {
    OverlayTest::SetUp();
    // A failed ASSERT in the base `SetUp` returns only from there, so it has to be asked for here.
    if (HasFatalFailure()) return;
    owner_ = StartOwner(0);
    ASSERT_NE(owner_, nullptr);
    ASSERT_TRUE(StartDemo());
    ASSERT_NE(View(), nullptr);
}

bool OwnedCardTest::PublishedFrames(uint64_t n) {
    return WaitFor([&] { return View()->Worker().Published() >= n; }, kOnAirMs);
}

}  // namespace qn::demo::overlay::test
