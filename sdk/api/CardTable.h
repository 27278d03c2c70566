// The process's table of opened cards, indexed by the card index 0..15. An
// entry holds a card object only while its card is open: Quarnel_OpenCard fills
// it after a successful open, Quarnel_CloseCard empties it. The table owns the
// card objects.
#pragma once

#include <cstdint>

class CVq8800playCard;

namespace qn::api {

// The opened card of an index, or null (index of 16 or more included).
CVq8800playCard* GetOpenedCard(uint32_t card);
// Fills an empty entry; false when the index is out of range or taken.
bool StoreOpenedCard(uint32_t card, CVq8800playCard* object);
// Empties the entry and hands its card object over to the caller.
CVq8800playCard* TakeOpenedCard(uint32_t card);

// Keeps a card object whose engine could not be stopped, never deleting it.
void KeepAlive(CVq8800playCard* object);

// Keeps the library mapped for the rest of the process once a card has been
// opened: the engine's threads run in its code until the card is closed, so an
// unload with cards still open must not unmap it.
void PinLibraryInMemory();

}  // namespace qn::api
