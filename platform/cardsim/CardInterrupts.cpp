// The simulated card's interrupts: the bridge's interrupt enables, the field
// clock and the field interrupt, and the wait for a local interrupt.
#include "platform/cardsim/CardCore.h"

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/FpgaModel.h"
#include "platform/cardsim/Registry.h"
#include "platform/os/Os.h"

namespace qn::cardsim {
namespace detail {
namespace {

// Field edges counted up to card time t in the timing the base was taken in.
uint64_t FieldsAt(const FieldState& f, uint64_t t) {
    if (t <= f.baseTime) {
        return f.baseCount;
    }
    // Multiplying before dividing keeps the NTSC period an exact fraction, so no rounding error
    // builds up over a long run. The division drops the field still under way.
    const uint64_t dt = t - f.baseTime;
    return f.baseCount + (f.ntsc ? dt * kNtscFieldDenominator / kNtscFieldNumerator : dt / kPalFieldPeriod);
}

// Card time of field edge number n (n > baseCount).
uint64_t EdgeTime(const FieldState& f, uint64_t n) {
    // The NTSC time is rounded up so that FieldsAt already counts the edge at that moment. With a
    // numerator of 5 and a denominator of 2, edge 1 lies at 2.5 and gives 3: FieldsAt then yields
    // 3 * 2 / 5 = 1, where a time of 2 would yield 0.
    const uint64_t k = n - f.baseCount;
    return f.baseTime + (f.ntsc ? (k * kNtscFieldNumerator + kNtscFieldDenominator - 1) / kNtscFieldDenominator
                                : k * kPalFieldPeriod);
}

}  // namespace

uint64_t RefreshFieldsLocked(CardState* card) {
    FpgaContext ctx = Context(card);
    FpgaModel& model = GetFpgaModel();
    FieldState& f = card->field;
    const uint64_t t = ctx.cardTime100ns;
    const uint32_t ntsc = model.NtscTiming(ctx) ? 1 : 0;
    // The count so far must be taken before f.ntsc changes, because FieldsAt reads it. With the
    // base moved to now, the count carries on and the next edge comes one full period of the new
    // timing later.
    if (ntsc != f.ntsc) {
        f.baseCount = FieldsAt(f, t);
        f.baseTime = t;
        f.ntsc = ntsc;
    }
    const uint64_t count = FieldsAt(f, t);
    const bool active = card->bridge.interruptPciMain != 0 && (card->bridge.interruptLocal & 1u) != 0 &&
                        model.FieldInterruptEnabled(ctx);
    // armedCount is taken as the interrupt goes from off to on, so fields that passed while it was
    // off do not wake a waiter. It is kept while the interrupt stays on.
    if (active && !f.armed) {
        f.armed = 1;
        f.armedCount = count;
    } else if (!active) {
        f.armed = 0;
    }
    return count;
}

}  // namespace detail

using namespace detail;

uint32_t SetInterrupts(uint32_t cardId, const plx::Interrupt& which, bool enable) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return plx::kInvalidHandle;
    }
    BridgeState& b = card->bridge;
    if (which.pciMain) {
        b.interruptPciMain = enable ? 1 : 0;
    }
    const uint32_t local = which.localLine & 3u;
    const uint32_t dma = which.dmaDone & 3u;
    // Bits not named keep their setting: with 1 enabled, enabling 2 gives 3, and disabling 1 then
    // gives 2.
    b.interruptLocal = enable ? (b.interruptLocal | local) : (b.interruptLocal & ~local);
    b.interruptDma = enable ? (b.interruptDma | dma) : (b.interruptDma & ~dma);
    RefreshFieldsLocked(card);
    return plx::kSuccess;
}

bool DmaInterruptEnabled(uint32_t cardId, uint8_t channel) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    return card != nullptr && lock.ok() && channel < 2 && ((card->bridge.interruptDma >> channel) & 1u) != 0;
}

uint64_t FieldInterruptCount(uint32_t cardId) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    return card != nullptr && lock.ok() ? RefreshFieldsLocked(card) : 0;
}

// `seen` is the caller's own field count, read and updated here. The deadline runs in real time
// while edges follow the time source, so a manual clock that stands still ends in a timeout.
uint32_t WaitLocalInterrupt(uint32_t cardId, uint32_t line, uint64_t* seen, uint32_t timeoutMs) {
    if (Card(cardId) == nullptr) {
        return plx::kInvalidHandle;
    }
    const uint64_t deadline = os::MonotonicTimeMs() + timeoutMs;
    for (;;) {
        bool armed = false;
        uint64_t nextEdge = 0;
        {
            RegistryLock lock;
            if (!lock.ok()) {
                return plx::kFailed;
            }
            CardState* card = Card(cardId);
            const uint64_t count = RefreshFieldsLocked(card);
            if (line == 1 && card->field.armed) {
                // With `seen` at 10 and armedCount at 12, edge 13 is the first that counts.
                // Success moves `seen` to the present count, so several missed edges are reported
                // as one.
                const uint64_t after = *seen > card->field.armedCount ? *seen : card->field.armedCount;
                FieldState& f = card->field;
                if (count > after && f.lateFields > 0) {
                    // A late interrupt: the first edge not yet seen reaches the waiter lateMs after it came.
                    const uint64_t edge = after + 1 > f.baseCount ? EdgeTime(f, after + 1) : f.baseTime;
                    // An edge at or below baseCount belongs to an earlier timing, so baseTime
                    // serves as its time. A lateMs of 3 adds 30000 units.
                    const uint64_t due = card->powerOnTime + edge + static_cast<uint64_t>(f.lateMs) * 10000u;
                    if (GetTimeSource().Now100ns() >= due) {
                        --f.lateFields;
                        *seen = count;
                        return plx::kSuccess;
                    }
                    armed = true;
                    nextEdge = due;
                } else if (count > after) {
                    *seen = count;
                    return plx::kSuccess;
                } else {
                    armed = true;
                    nextEdge = card->powerOnTime + EdgeTime(f, count + 1);
                }
            }
        }
        const uint64_t now = os::MonotonicTimeMs();
        // Tested after the look at the card, so a timeout of 0 still polls once.
        if (now >= deadline) {
            return plx::kWaitTimeout;
        }
        const uint32_t remaining = static_cast<uint32_t>(deadline - now);
        if (armed) {
            // The lock is released by now and the card may change during the sleep, so the loop
            // reads its state afresh afterwards.
            GetTimeSource().SleepUntil(nextEdge, remaining);
        } else {
            // Not enabled: look again now and then, it may be enabled meanwhile.
            os::Sleep(remaining < 2 ? remaining : 2);
        }
    }
}

}  // namespace qn::cardsim
