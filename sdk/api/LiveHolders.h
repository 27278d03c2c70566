// Counting the processes that hold a card, from live holders only.
//
// Each holder keeps one small named section of its own ("<prefix><slot>"). A
// section lives as long as a live process holds it, so a process that dies
// without closing drops out of the count by itself. Joining, leaving and
// counting are meant to run under a lock that serialises them (the card's
// board-information mutex).
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/Os.h"

class CLiveHolders {
public:
    CLiveHolders(std::string prefix, uint32_t slots);
    ~CLiveHolders();
    CLiveHolders(const CLiveHolders&) = delete;
    CLiveHolders& operator=(const CLiveHolders&) = delete;

    // Takes the first free slot; false when every slot is held (or the section
    // cannot be made). Joining twice keeps the first slot.
    bool Join();
    // Gives the slot up; nothing when not joined.
    void Leave();
    bool Joined() const { return handle_ != qn::os::kNullHandle; }
    // Live holders, this object included when joined.
    uint32_t Count() const;
    // Live holders other than this object.
    uint32_t CountOthers() const;

private:
    std::string SlotName(uint32_t slot) const;
    bool SlotHeld(uint32_t slot) const;

    std::string prefix_;
    uint32_t slots_;
    uint32_t mySlot_ = 0;
    qn::os::Handle handle_ = qn::os::kNullHandle;
};
