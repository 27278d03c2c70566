// The process's table of opened cards, indexed by the card index 0..15. An
// entry holds a card object only while its card is open: Quarnel_OpenCard fills
// it after a successful open, Quarnel_CloseCard empties it. The table owns the
// card objects.
//
// Every export call of a card is counted in its entry for its whole length
// (CardCall), so that a close never deletes a card under a call of another
// thread: the close first marks the entry closing, from when on no new call is
// admitted, then waits (bounded) until the calls inside have left, and only
// then closes and deletes the card.
#pragma once

#include <cstdint>

class CVq8800playCard;

namespace qn::api {

// The opened card of an index, or null (index of 16 or more included). A card
// whose close has begun is still found here until the close ends.
CVq8800playCard* GetOpenedCard(uint32_t card);
// Fills an empty entry; false when the index is out of range, taken, or its
// card is still closing.
bool StoreOpenedCard(uint32_t card, CVq8800playCard* object);

// One export call of a card, counted from construction to destruction. The
// card is null when the index is out of range, names no opened card, or names
// one whose close has begun: the call then returns 0 at once.
class CardCall {
public:
    explicit CardCall(uint32_t card);
    ~CardCall();
    CardCall(const CardCall&) = delete;
    CardCall& operator=(const CardCall&) = delete;

    CVq8800playCard* Card() const { return object_; }

private:
    uint32_t card_;
    CVq8800playCard* object_ = nullptr;
};

// The close of an entry. Begin marks the entry closing and hands out its card
// (null when the entry is empty or already closing); WaitForCalls waits up to
// `maxMs` until no call of the card is inside an export (true then). End
// either empties the entry (`closed`) or gives the card back to the callers
// (a close that could not go ahead).
CVq8800playCard* BeginCardClose(uint32_t card);
bool WaitForCardCalls(uint32_t card, uint32_t maxMs);
void EndCardClose(uint32_t card, bool closed);
// Export calls of the card under way now (tests wait for a call to be inside).
uint32_t CardCallsInside(uint32_t card);

// Keeps a card object whose engine could not be stopped, never deleting it.
void KeepAlive(CVq8800playCard* object);

// Keeps the library mapped for the rest of the process once a card has been
// opened: the engine's threads run in its code until the card is closed, so an
// unload with cards still open must not unmap it.
void PinLibraryInMemory();

}  // namespace qn::api
