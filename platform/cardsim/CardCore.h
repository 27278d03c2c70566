// Internals that the simulated card's core files share: the registry, PCI and
// BAR file (CardSim.cpp), the interrupts (CardInterrupts.cpp) and the DMA
// channels (CardDma.cpp). Every function here runs with the registry lock held.
#pragma once

#include <cstdint>

#include "platform/cardsim/CardSim.h"
#include "platform/cardsim/FpgaModel.h"
#include "platform/cardsim/Registry.h"

namespace qn::cardsim::detail {

// The FPGA model's view of a card at its current card time.
inline FpgaContext Context(CardState* card) {
    return FpgaContext{card, card->cardId, CardTimeLocked(card), CardMemory(card->cardId)};
}

// Logs one event of a DMA channel in its ring of the last events.
inline void LogEvent(DmaChannelState& ch, DmaEvent e) {
    ch.events[ch.eventCount % kDmaEventLogSize] = static_cast<uint8_t>(e);
    ++ch.eventCount;
}

// Brings the field clock and the field interrupt's state up to date; returns
// the field count now.
uint64_t RefreshFieldsLocked(CardState* card);

}  // namespace qn::cardsim::detail
