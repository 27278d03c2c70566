/*
 * Moves card time one period at a time, holding each move until the output has filled the playback
 * rings and the capture rings are drained, or until a time limit runs out. Step does one such
 * move; Start repeats it on a thread until Stop. The committed totals kept from one step are what
 * the next must exceed. PacedManualClock ties this to a manual time source that it installs for
 * its own lifetime.
 */
#include "tests/support/PacedCardClock.h"

#include <chrono>

#include "platform/cardsim/Inspection.h"
#include "platform/cardsim/InspectionFpga.h"

namespace qn::test {

namespace {

using namespace qn::cardsim;
using Clock = std::chrono::steady_clock;
constexpr uint32_t kRingSlots = 8;

// Frames committed to a playback ring so far: put on air plus held.
uint64_t Committed(const RingCounters& c) { return c.frames + c.count; }

}  // namespace

// A ring has taken the output's frame since the last move, or is full, or has
// had nothing yet before the first move (the audio output thread's first frame
// waits for card time to move once).
bool PacedCardClock::Through(const RingCounters& ring, uint64_t last) const {
    if (Committed(ring) == 0) return periods_.load() == 0;
    // A full ring passes because its total may be unable to rise until card time moves.
    return Committed(ring) > last || ring.count >= kRingSlots;
}

bool PacedCardClock::Step() {
    const uint32_t card = settings_.card;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(settings_.boundMs);
    const auto outputDeadline =
        start + std::chrono::milliseconds(settings_.outputBoundMs != 0 ? settings_.outputBoundMs : settings_.boundMs);
    bool ahead = false;
    for (;;) {
        if (stop_.load()) return false;
        const RingCounters v = GetRingCounters(card, FpgaRing::VideoPlayback, 0);
        const RingCounters a = GetRingCounters(card, FpgaRing::AudioPlayback, 0);
        const bool videoAhead = Through(v, lastVideo_);
        const bool audioAhead = Through(a, lastAudio_);
        const bool captureRead = GetRingCounters(card, FpgaRing::VideoCapture, 0).count <= settings_.captureBacklog &&
                                 GetRingCounters(card, FpgaRing::AudioCapture, 0).count <= settings_.captureBacklog;
        const bool outputThrough = videoAhead && audioAhead && captureRead;
        // The caller's condition is asked only once the rings are through, and again on every poll
        // until it holds.
        ahead = outputThrough && (!settings_.ahead || settings_.ahead());
        const auto now = Clock::now();
        // When only the caller's condition is missing, the wait ends at `boundMs`; when the rings
        // are behind, both limits must pass. With 100 and 500 ms, that is 100 in the first case
        // and 500 in the second.
        if (ahead || (now >= deadline && (outputThrough || now >= outputDeadline))) {
            // Taken from the snapshot just judged, before time moves, so a frame committed during
            // the advance counts towards the next step.
            lastVideo_ = Committed(v);
            lastAudio_ = Committed(a);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Time moves after a timeout too, which is counted as a stall instead of halting the card.
    settings_.advance(kPeriod100ns);
    periods_.fetch_add(1);
    if (!ahead) stalls_.fetch_add(1);
    return ahead;
}

void PacedCardClock::Start() {
    // A second call while the thread exists does nothing; after Stop it can be started again, with
    // its counts carried on.
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] {
        while (!stop_.load()) Step();
    });
}

void PacedCardClock::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

PacedManualClock::PacedManualClock(std::function<bool()> ahead, uint32_t captureBacklog)
    : ahead_(std::move(ahead)),
      pacing_(PacedCardClock::Settings{0, [this](uint64_t delta) { source_.Advance(delta); },
                                       [this] { return !ahead_ || ahead_(); }, captureBacklog}) {
    qn::cardsim::SetTimeSource(&source_);
    qn::cardsim::ResetCard(0);
    // Advances the source directly, so these 250 periods are not in `periods_` and Through still
    // treats the next move as the first.
    source_.Advance(250 * PacedCardClock::kPeriod100ns);
}

PacedManualClock::~PacedManualClock() {
    // The thread is joined before the source is detached, so no step can advance it afterwards,
    // and the card lets go of `source_` before it is destroyed.
    pacing_.Stop();
    qn::cardsim::SetTimeSource(nullptr);
}

}  // namespace qn::test
