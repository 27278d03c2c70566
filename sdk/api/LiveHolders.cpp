/*
 * Claims and counts numbered slots, with the existence of a named section as the only record of a
 * claim. Join keeps the handle of the first section it newly creates, and that handle is also what
 * marks the object as joined. CountOthers opens each name in turn to see whether it exists. These
 * steps need an outside lock, because a probe's brief handle can keep a departing holder's section
 * alive long enough for a joiner to see the slot as taken.
 */
#include "sdk/api/LiveHolders.h"

#include <utility>

namespace {
constexpr std::size_t kTokenBytes = 8;
}

CLiveHolders::CLiveHolders(std::string prefix, uint32_t slots) : prefix_(std::move(prefix)), slots_(slots) {}

CLiveHolders::~CLiveHolders() { Leave(); }

std::string CLiveHolders::SlotName(uint32_t slot) const { return prefix_ + std::to_string(slot); }

bool CLiveHolders::SlotHeld(uint32_t slot) const {
    const qn::os::Handle probe = qn::os::OpenSection(SlotName(slot).c_str());
    if (probe == qn::os::kNullHandle) return false;
    // The probe must be closed at once, or it would itself keep the section alive after its holder
    // has gone.
    qn::os::CloseHandle(probe);
    return true;
}

bool CLiveHolders::Join() {
    if (Joined()) return true;
    for (uint32_t slot = 0; slot < slots_; ++slot) {
        bool existed = false;
        const qn::os::Handle h = qn::os::CreateSection(SlotName(slot).c_str(), kTokenBytes, &existed);
        // A failed creation only skips this slot; later ones are still tried.
        if (h == qn::os::kNullHandle) continue;
        if (existed) {
            qn::os::CloseHandle(h);  // another live holder has it
            continue;
        }
        handle_ = h;
        mySlot_ = slot;
        return true;
    }
    return false;
}

void CLiveHolders::Leave() {
    if (!Joined()) return;
    qn::os::CloseHandle(handle_);
    handle_ = qn::os::kNullHandle;
}

uint32_t CLiveHolders::CountOthers() const {
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < slots_; ++slot) {
        // The object's own section would answer the probe as well, so it is skipped here and added
        // back in Count.
        if (Joined() && slot == mySlot_) continue;
        if (SlotHeld(slot)) ++count;
    }
    return count;
}

uint32_t CLiveHolders::Count() const { return CountOthers() + (Joined() ? 1 : 0); }
