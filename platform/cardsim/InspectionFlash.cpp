/*
 * Reports the state behind a card's configuration pins, mainly its flash, and can hold that flash
 * busy. Each function goes through WithPins, and the readers return zero or false when the card is
 * not reached.
 */
#include "platform/cardsim/InspectionFlash.h"

#include <cstring>

#include "platform/cardsim/Registry.h"

namespace qn::cardsim {

using namespace detail;

namespace {

template <typename F>
bool WithPins(uint32_t cardId, F&& f) {
    return WithCard(cardId, [&](CardState& card) { f(card.pins); });
}

}  // namespace

uint64_t FpgaReloads(uint32_t cardId) {
    uint64_t n = 0;
    WithPins(cardId, [&](ConfigPinsState& p) { n = p.fpgaReloads; });
    return n;
}

uint32_t FlashSiliconId(uint32_t cardId) {
    uint32_t v = 0;
    WithPins(cardId, [&](ConfigPinsState& p) { v = p.epcs.siliconId; });
    return v;
}

uint32_t FlashCapacity(uint32_t cardId) {
    uint32_t v = 0;
    WithPins(cardId, [&](ConfigPinsState& p) { v = p.epcs.capacity; });
    return v;
}

bool ReadFlash(uint32_t cardId, uint32_t offset, void* buffer, std::size_t size) {
    // Kept apart from the result of WithPins, which would be true for a reachable card even when
    // the range is refused.
    bool ok = false;
    WithPins(cardId, [&](ConfigPinsState& p) {
        // With a capacity of 0x80000, offset 0x70000 and size 0x10000 just fit. The second test
        // bounds the stored capacity itself before it is relied on for the copy.
        if (static_cast<uint64_t>(offset) + size <= p.epcs.capacity && p.epcs.capacity <= kEpcsMaxBytes) {
            std::memcpy(buffer, p.epcs.contents + offset, size);
            ok = true;
        }
    });
    return ok;
}

uint64_t FlashErases(uint32_t cardId) {
    uint64_t n = 0;
    WithPins(cardId, [&](ConfigPinsState& p) { n = p.epcs.erases; });
    return n;
}

uint64_t FlashPagesProgrammed(uint32_t cardId) {
    uint64_t n = 0;
    WithPins(cardId, [&](ConfigPinsState& p) { n = p.epcs.pagesProgrammed; });
    return n;
}

bool SetFlashStuckBusy(uint32_t cardId, bool on) {
    return WithPins(cardId, [&](ConfigPinsState& p) { p.epcs.stuckBusy = on ? 1 : 0; });
}

}  // namespace qn::cardsim
