// The PCI configuration-space library over the simulated cards.
#include "platform/winring0/WinRing0.h"

#include <atomic>
#include <mutex>

#include "platform/cardsim/CardSim.h"

namespace qn::winring0 {
namespace {

// One mutex guards all the fields. It is held only for short bookkeeping blocks, not during calls
// into the card simulation.
struct LibraryState {
    std::mutex lock;
    uint32_t users = 0;  // Initialize calls not yet matched by Deinitialize
    bool failInitialize = false;
    Counters counters;
};

LibraryState& State() {
    static LibraryState s;
    return s;
}

// Takes the lock itself, and std::mutex is not recursive, so a caller must ask before locking the
// state.
bool Ready() {
    LibraryState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.users != 0;
}

// Splits an address: 0x0153 gives bus 1, slot 10, function 3. Bits above the low 16 are dropped.
cardsim::PciLocation Location(uint32_t address) {
    cardsim::PciLocation l;
    l.bus = static_cast<uint8_t>(address >> 8);
    l.slot = static_cast<uint8_t>((address >> 3) & 0x1F);
    l.function = static_cast<uint8_t>(address & 7);
    return l;
}

// Inverse of Location. The masks keep an oversized slot or function from spilling into the
// neighbouring field.
uint32_t Address(const cardsim::PciLocation& l) {
    return static_cast<uint32_t>(l.bus) << 8 | static_cast<uint32_t>(l.slot & 0x1F) << 3 | (l.function & 7u);
}

int32_t Initialize() {
    LibraryState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Counted before the failure test, so refused calls show up in the counters too.
    ++s.counters.initializes;
    if (s.failInitialize) {
        return 0;
    }
    ++s.users;
    return 1;
}

void Deinitialize() {
    LibraryState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.counters.deinitializes;
    // A surplus call must not decrement: the unsigned count would wrap and the library would look
    // ready.
    if (s.users != 0) {
        --s.users;
    }
}

uint16_t ReadPciConfigWord(uint32_t pciAddress, uint8_t regAddress) {
    // An even register keeps the word inside one dword; a word at register 3 would straddle two.
    if (!Ready() || regAddress % 2 != 0) {
        return 0xFFFF;
    }
    {
        LibraryState& s = State();
        std::lock_guard<std::mutex> g(s.lock);
        ++s.counters.reads;
    }
    uint32_t dword = 0;
    if (!cardsim::ReadPciConfig(Location(pciAddress), static_cast<uint16_t>(regAddress & ~3u), &dword)) {
        return 0xFFFF;
    }
    // Register 6 reads the dword at 4 and shifts by 16, giving its upper half.
    return static_cast<uint16_t>(dword >> (8 * (regAddress & 2u)));
}

void WritePciConfigWord(uint32_t pciAddress, uint8_t regAddress, uint16_t value) {
    if (!Ready() || regAddress % 2 != 0) {
        return;
    }
    {
        LibraryState& s = State();
        std::lock_guard<std::mutex> g(s.lock);
        ++s.counters.writes;
    }
    const cardsim::PciLocation l = Location(pciAddress);
    const uint16_t offset = static_cast<uint16_t>(regAddress & ~3u);
    uint32_t dword = 0;
    // Without the old dword the other half is unknown, so a failed read ends the call with nothing
    // written.
    if (!cardsim::ReadPciConfig(l, offset, &dword)) {
        return;
    }
    const uint32_t shift = 8 * (regAddress & 2u);
    // Replaces one half only: 0x1234 written to register 6 turns 0xAAAABBBB into 0x1234BBBB.
    dword = (dword & ~(0xFFFFu << shift)) | static_cast<uint32_t>(value) << shift;
    cardsim::WritePciConfig(l, offset, dword);
}

uint32_t FindPciDeviceById(uint16_t vendorId, uint16_t deviceId, uint8_t index) {
    if (!Ready()) {
        return kNoDevice;
    }
    // Matches the layout of the dword at offset 0: device in the upper half, vendor in the lower.
    const uint32_t wanted = static_cast<uint32_t>(deviceId) << 16 | vendorId;
    uint32_t seen = 0;
    uint32_t word = 0;
    const cardsim::PciLocation host{};
    // The default location is tried first. Short-circuiting advances `seen` only on a match, so a
    // matching host takes index 0 and the cards follow.
    if (cardsim::ReadPciConfig(host, 0, &word) && word == wanted && seen++ == index) {
        return Address(host);
    }
    for (uint32_t card = 0; card < cardsim::CardCount(); ++card) {
        cardsim::CardIdentity id{};
        // A card without an identity or a readable dword is skipped and takes no index.
        if (!cardsim::GetIdentity(card, &id) || !cardsim::ReadPciConfig(id.location, 0, &word) || word != wanted) {
            continue;
        }
        if (seen++ == index) {
            return Address(id.location);
        }
    }
    return kNoDevice;
}

}  // namespace

// The caller must cast the pointer back to the matching Proc type of the header before calling it.
void* ProcByOrdinal(uint32_t ordinal) {
    switch (ordinal) {
        case kOrdinalInitialize:
            return reinterpret_cast<void*>(&Initialize);
        case kOrdinalDeinitialize:
            return reinterpret_cast<void*>(&Deinitialize);
        case kOrdinalReadPciConfigWord:
            return reinterpret_cast<void*>(&ReadPciConfigWord);
        case kOrdinalWritePciConfigWord:
            return reinterpret_cast<void*>(&WritePciConfigWord);
        case kOrdinalFindPciDeviceById:
            return reinterpret_cast<void*>(&FindPciDeviceById);
        default:
            return nullptr;
    }
}

// Affects later Initialize calls only; users already counted keep the library ready.
void FailInitializeForTesting(bool fail) {
    LibraryState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.failInitialize = fail;
}

Counters GetCounters() {
    LibraryState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.counters;
}

void ResetCounters() {
    LibraryState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Clears the counts alone; the users and the failure switch stay as they are.
    s.counters = Counters{};
}

}  // namespace qn::winring0
