// The simulated card's core: the registry, PCI identity, bridge registers and
// serial EEPROM, BAR dispatch and the card time. Interrupts are in
// CardInterrupts.cpp, DMA in CardDma.cpp.
#include "platform/cardsim/CardSim.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cardsim/CardClock.h"
#include "platform/cardsim/CardCore.h"
#include "platform/cardsim/FpgaModel.h"
#include "platform/cardsim/CardDevices.h"
#include "platform/cardsim/Registry.h"
#include "platform/cardsim/Settings.h"
#include "platform/cardsim/SharedClock.h"
#include "platform/os/Os.h"

namespace qn::cardsim {
namespace detail {
namespace {

// A null header means that no usable registry was found. The three fields are filled together,
// once the layout has passed its checks.
struct Mapping {
    RegistryHeader* header = nullptr;
    uint8_t* base = nullptr;
    std::size_t size = 0;
};

// The mutex lies in memory that several processes map, hence the shared attribute. Robust makes
// the next locker get EOWNERDEAD when a holder has died, which RegistryLock handles. A normal
// mutex is not recursive: code holding a RegistryLock must not make a second one, or the thread
// blocks on itself.
void InitLock(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
}

void InitHostBridge(HostBridgeState* h) {
    std::memset(h, 0, sizeof *h);
    h->config[0] = static_cast<uint32_t>(SettingHostBridgeDevice()) << 16 | kHostBridgeVendor;
    h->config[2] = 0x06000000;  // class: host bridge
}

// Records the layout this process was built with; MapRegistry compares these same fields before it
// uses a registry. initState is left to the caller, which sets it last.
void InitRegistry(RegistryHeader* h, uint32_t cardCount) {
    h->magic = kRegistryMagic;
    h->layoutVersion = kLayoutVersion;
    h->cardCount = cardCount;
    h->headerBytes = kHeaderBytes;
    h->cardStateBytes = kCardStateBytes;
    h->cardMemoryBytes = kCardMemoryBytes;
    InitLock(&h->lock);
    InitHostBridge(&h->hostBridge);
    std::snprintf(h->stateDirectory, sizeof h->stateDirectory, "%s", SettingStateDirectory().c_str());
}

// Creates or joins the registry shared under the namespace's name. One process fills it in while
// others wait for kInitDone, and then both sorts check the layout. A failure returns an empty
// Mapping, which the rest of the core treats as having no card.
Mapping MapRegistry() {
    Mapping m;
    const uint32_t wanted = SettingCardCount();
    const std::string name = "QnCardSim." + SettingNamespace() + ".Registry";
    const std::size_t size = kHeaderBytes + static_cast<std::size_t>(wanted) * kCardStride;
    const os::Handle section = os::CreateSection(name.c_str(), size, nullptr);
    if (section == os::kNullHandle) {
        return m;
    }
    // The handle stays open for the life of the process: the registry lives as
    // long as some process uses a card.
    void* view = os::MapView(section);
    if (view == nullptr) {
        os::CloseHandle(section);
        return m;
    }
    // The section's real size counts, not the size asked for. If 4 cards are wanted and there is
    // room for 2, the registry gets 2; if there is room for more, it still gets 4.
    const std::size_t actual = os::SectionSize(section);
    auto* h = static_cast<RegistryHeader*>(view);
    uint32_t expected = kInitNone;
    // The exchange lets a single process move the state from kInitNone to kInitRunning; the others
    // fail it and go on to wait.
    if (actual >= kHeaderBytes && h->initState.compare_exchange_strong(expected, kInitRunning)) {
        const uint32_t count = static_cast<uint32_t>((actual - kHeaderBytes) / kCardStride);
        InitRegistry(h, count < wanted ? count : wanted);
        // The cards power on by the clock the registry keeps.
        InitSharedClock(&h->clock, SettingManualClock(), os::MonotonicTime100ns());
        // Must come before the power-on loop, because PowerOnLocked stamps powerOnTime from
        // GetTimeSource().
        SetRegistryTimeSource(AttachSharedClock(&h->clock));
        for (uint32_t i = 0; i < h->cardCount; ++i) {
            // The address is worked out by hand because Card() goes through Map(), whose static is
            // still being initialised by this very call. Whatever runs under PowerOnLocked must
            // keep away from Card(), CardMemory() and Header() for the same reason.
            auto* card = reinterpret_cast<CardState*>(static_cast<uint8_t*>(view) + kHeaderBytes + i * kCardStride);
            PowerOnLocked(card, i);
        }
        // The release store pairs with the acquire loads of the waiting processes: whoever reads
        // kInitDone also sees the finished header and cards.
        h->initState.store(kInitDone, std::memory_order_release);
    } else {
        // Another process is making it: wait (at most a few seconds) until it is whole.
        for (int i = 0; i < 5000 && h->initState.load(std::memory_order_acquire) != kInitDone; ++i) {
            os::Sleep(1);
        }
        if (h->initState.load(std::memory_order_acquire) != kInitDone) {
            return m;
        }
    }
    // Card() computes addresses from this process's own constants, so a registry with other sizes
    // would put records in the wrong place. The last test makes sure that the cards claimed fit
    // into the section.
    if (h->magic != kRegistryMagic || h->layoutVersion != kLayoutVersion || h->headerBytes != kHeaderBytes ||
        h->cardStateBytes != kCardStateBytes || h->cardMemoryBytes != kCardMemoryBytes ||
        kHeaderBytes + static_cast<std::size_t>(h->cardCount) * kCardStride > actual) {
        return m;  // a registry of another layout: no card
    }
    // For a process that joined, this is where it takes up the registry's clock; the one that made
    // the registry did so before power-on.
    SetRegistryTimeSource(AttachSharedClock(&h->clock));
    m.header = h;
    m.base = static_cast<uint8_t*>(view);
    m.size = actual;
    return m;
}

// The function's static makes the mapping happen once per process, also with several threads
// calling at the same time. A failed result is kept too, with no second try.
const Mapping& Map() {
    static const Mapping m = MapRegistry();
    return m;
}

bool IsCardLocation(const CardState* card, PciLocation l) {
    return card->identity.location.bus == l.bus && card->identity.location.slot == l.slot &&
           card->identity.location.function == l.function;
}

}  // namespace

RegistryHeader* Header() { return Map().header; }

// Null covers both a missing registry and an id beyond the count. The lock is not needed for the
// lookup itself, since the mapping and the count stay fixed after set-up, but it is for the
// record's changing contents.
CardState* Card(uint32_t cardId) {
    const Mapping& m = Map();
    if (m.header == nullptr || cardId >= m.header->cardCount) {
        return nullptr;
    }
    return reinterpret_cast<CardState*>(m.base + kHeaderBytes + static_cast<std::size_t>(cardId) * kCardStride);
}

// The card's memory follows its state record within the same stride.
uint8_t* CardMemory(uint32_t cardId) {
    CardState* card = Card(cardId);
    return card != nullptr ? reinterpret_cast<uint8_t*>(card) + kCardStateBytes : nullptr;
}

// The constructor can end without the lock, when there is no registry or locking fails, so callers
// have to test ok() before they touch shared state.
RegistryLock::RegistryLock() {
    RegistryHeader* h = Header();
    if (h == nullptr) {
        return;
    }
    int rc = pthread_mutex_lock(&h->lock);
    if (rc == EOWNERDEAD) {
        // A process died holding it; the state it guards is plain data, take it over.
        pthread_mutex_consistent(&h->lock);
        rc = 0;
    }
    locked_ = rc == 0;
}

RegistryLock::~RegistryLock() {
    if (locked_) {
        pthread_mutex_unlock(&Header()->lock);
    }
}

uint64_t CardTimeLocked(const CardState* card) {
    const uint64_t now = GetTimeSource().Now100ns();
    // Clamped because the unsigned difference would otherwise wrap to a huge time when the clock
    // reads earlier than the power-on.
    return now > card->powerOnTime ? now - card->powerOnTime : 0;
}

// Wipes the state record and builds it up again, in order: identity, configuration space, power-on
// time, bridge, FPGA model, then the devices around it. The wipe covers the CardState record and
// not the card memory behind it.
void PowerOnLocked(CardState* card, uint32_t cardId) {
    std::memset(static_cast<void*>(card), 0, sizeof *card);
    card->cardId = cardId;
    card->present = 1;
    card->identity = SettingIdentity(cardId);
    const CardIdentity& id = card->identity;
    card->config[0] = static_cast<uint32_t>(id.deviceId) << 16 | id.vendorId;
    card->config[1] = 0x02900007;                          // status / command: memory, I/O and bus master on
    card->config[2] = 0x06800000u | id.revision;           // class: other bridge
    card->config[3] = 0;                                   // cache line 0, latency timer 0: the fix-up sets 0x4008
    // The bases step by card so that cards get different addresses: card 1 has 0xFDF00000 here,
    // 0xE101 in BAR 1, 0xF6000000 in BAR 2 and 0xFCF00000 in BAR 3.
    card->config[4] = 0xFE000000u - cardId * 0x100000u;    // BAR 0: bridge registers
    card->config[5] = 0x0000E001u + cardId * 0x100u;       // BAR 1: bridge registers in I/O space
    card->config[6] = 0xF8000000u - cardId * 0x02000000u;  // BAR 2: pin window
    card->config[7] = 0xFD000000u - cardId * 0x100000u;    // BAR 3: FPGA registers
    card->config[11] = static_cast<uint32_t>(id.subDeviceId) << 16 | id.subVendorId;
    card->config[15] = 0x0000010Bu;  // interrupt pin A, line 11
    card->powerOnTime = GetTimeSource().Now100ns();

    BridgeState& b = card->bridge;
    b.registers[kBridgeRegBusRegion0 / 4] = 0x00000043;  // 32-bit bus, ready input on (bit 6)
    b.registers[kBridgeRegControl / 4] = 1u << kUserOutputBit;
    b.eepromState = static_cast<uint32_t>(plx::EepromState::Valid);
    // The EEPROM starts as all ones, like an erased part, with the device and vendor ids in its
    // first word.
    std::memset(b.eeprom, 0xFF, sizeof b.eeprom);
    const uint32_t ids = static_cast<uint32_t>(id.deviceId) << 16 | id.vendorId;
    std::memcpy(b.eeprom, &ids, sizeof ids);
    for (DmaChannelState& ch : b.dma) {
        ch.state = static_cast<uint32_t>(plx::DmaState::Closed);
        ch.lastStatus = plx::kSuccess;
    }
    // Built by hand instead of with Context(), which calls CardMemory() and so cannot be used
    // while the registry is being mapped. Card time is 0 at this point.
    FpgaContext ctx{card, cardId, 0, reinterpret_cast<uint8_t*>(card) + kCardStateBytes};
    GetFpgaModel().PowerOn(ctx);
    PowerOnDevicesLocked(card);
}

}  // namespace detail

using namespace detail;

// ------------------------------------------------------------ identity and PCI

uint32_t CardCount() {
    RegistryHeader* h = Header();
    return h != nullptr ? h->cardCount : 0;
}

bool GetIdentity(uint32_t cardId, CardIdentity* identity) {
    return WithCard(cardId, [&](CardState& card) { *identity = card.identity; });
}

bool ReadPciConfig(PciLocation location, uint16_t offset, uint32_t* value) {
    *value = 0xFFFFFFFFu;
    // The all-ones value set beforehand is what a PCI read of an empty slot gives, so a caller
    // that ignores the result still sees no device.
    RegistryLock lock;
    if (!lock.ok() || offset % 4 != 0 || offset >= kPciConfigWords * 4) {
        return false;
    }
    // Bus 0, slot 0, function 0 belongs to the host bridge and is answered before the cards are
    // searched.
    if (location.bus == 0 && location.slot == 0 && location.function == 0) {
        *value = Header()->hostBridge.config[offset / 4];
        return true;
    }
    for (uint32_t i = 0; i < CardCount(); ++i) {
        CardState* card = Card(i);
        if (IsCardLocation(card, location)) {
            *value = card->config[offset / 4];
            return true;
        }
    }
    return false;
}

bool WritePciConfig(PciLocation location, uint16_t offset, uint32_t value) {
    RegistryLock lock;
    // Identity words (ids, class, subsystem ids) are read only.
    if (!lock.ok() || offset % 4 != 0 || offset >= kPciConfigWords * 4 || offset == 0 || offset == 8 ||
        offset == 0x2C) {
        return false;
    }
    if (location.bus == 0 && location.slot == 0 && location.function == 0) {
        // The word is stored as given, with no masking of single bits.
        Header()->hostBridge.config[offset / 4] = value;
        return true;
    }
    for (uint32_t i = 0; i < CardCount(); ++i) {
        CardState* card = Card(i);
        if (IsCardLocation(card, location)) {
            card->config[offset / 4] = value;
            return true;
        }
    }
    return false;
}

uint32_t ResetDevice(uint32_t cardId) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return plx::kInvalidHandle;
    }
    BridgeState& b = card->bridge;
    ++b.resets;
    b.interruptPciMain = 0;
    b.interruptLocal = 0;
    b.interruptDma = 0;
    for (DmaChannelState& ch : b.dma) {
        // A running or paused transfer ends in Idle, and an open channel stays open. A delayed
        // DmaTransfer still asleep then finds its channel no longer InProgress and returns
        // kFailed.
        if (ch.state == static_cast<uint32_t>(plx::DmaState::InProgress) ||
            ch.state == static_cast<uint32_t>(plx::DmaState::Paused)) {
            ch.state = static_cast<uint32_t>(plx::DmaState::Idle);
        }
        LogEvent(ch, DmaEvent::Reset);
    }
    // With the enables cleared, this disarms the field interrupt; enabling it later takes a fresh
    // armedCount.
    RefreshFieldsLocked(card);
    return plx::kSuccess;
}

// ------------------------------------------------------------ bridge registers and EEPROM

uint32_t BridgeRegisterRead(uint32_t cardId, uint32_t offset, uint32_t* value) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return plx::kInvalidHandle;
    }
    if (offset % 4 != 0) {
        return plx::kInvalidArgument;
    }
    if (offset >= kBridgeRegisterBytes) {
        return plx::kOutOfRange;
    }
    uint32_t v = card->bridge.registers[offset / 4];
    // The input bit is asked of the FPGA model at each read and replaces the stored one in the
    // returned value; the register itself is not changed.
    if (offset == kBridgeRegControl) {
        FpgaContext ctx = Context(card);
        v = (v & ~(1u << kUserInputBit)) | (GetFpgaModel().UserInput(ctx) ? 1u << kUserInputBit : 0u);
    }
    *value = v;
    return plx::kSuccess;
}

uint32_t BridgeRegisterWrite(uint32_t cardId, uint32_t offset, uint32_t value) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return plx::kInvalidHandle;
    }
    if (offset % 4 != 0) {
        return plx::kInvalidArgument;
    }
    if (offset >= kBridgeRegisterBytes) {
        return plx::kOutOfRange;
    }
    uint32_t& reg = card->bridge.registers[offset / 4];
    if (offset == kBridgeRegControl) {
        const uint32_t input = 1u << kUserInputBit;
        const uint32_t old = reg;
        reg = (value & ~input) | (old & input);  // the input pin is not writable
        // The exclusive-or leaves a one where the output bit differs, so the model hears of real
        // changes and not of repeated writes. The register already holds the new value when the
        // model is called.
        if (((old ^ reg) >> kUserOutputBit) & 1u) {
            FpgaContext ctx = Context(card);
            GetFpgaModel().UserOutputChanged(ctx, (reg >> kUserOutputBit) & 1u);
        }
    } else {
        reg = value;
    }
    return plx::kSuccess;
}

uint32_t BridgeEepromState(uint32_t cardId, plx::EepromState* state) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return plx::kInvalidHandle;
    }
    *state = static_cast<plx::EepromState>(card->bridge.eepromState);
    return plx::kSuccess;
}

namespace {
// One 32-bit word of the bridge's serial EEPROM, read (toCard false) or written.
uint32_t BridgeEepromWord(uint32_t cardId, uint16_t offset, uint32_t* value, bool toCard) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return plx::kInvalidHandle;
    }
    if (card->bridge.eepromState == static_cast<uint32_t>(plx::EepromState::Absent)) {
        return plx::kFailed;
    }
    // Offsets need to be even, not multiples of 4, so a 32-bit access may begin at offset 2. The
    // last one that fits is kBridgeEepromBytes - 4.
    if (offset % 2 != 0) {
        return plx::kInvalidArgument;
    }
    if (static_cast<uint32_t>(offset) + 4 > kBridgeEepromBytes) {
        return plx::kOutOfRange;
    }
    if (toCard) {
        std::memcpy(card->bridge.eeprom + offset, value, 4);
    } else {
        std::memcpy(value, card->bridge.eeprom + offset, 4);
    }
    return plx::kSuccess;
}
}  // namespace

uint32_t BridgeEepromRead(uint32_t cardId, uint16_t offset, uint32_t* value) {
    return BridgeEepromWord(cardId, offset, value, false);
}

uint32_t BridgeEepromWrite(uint32_t cardId, uint16_t offset, uint32_t value) {
    return BridgeEepromWord(cardId, offset, &value, true);
}

// ------------------------------------------------------------ BARs

uint32_t BarRead32(uint32_t cardId, uint8_t bar, uint32_t offset, uint32_t* value) {
    // Passed on before the lock is taken: BridgeRegisterRead takes it itself, and locking twice in
    // one thread would block.
    if (bar == 0) {
        return BridgeRegisterRead(cardId, offset, value);
    }
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return plx::kInvalidHandle;
    }
    FpgaContext ctx = Context(card);
    switch (bar) {
        case 2:
            return GetFpgaModel().ReadPinWindow(ctx, offset, value);
        case 3:
            return GetFpgaModel().Read(ctx, offset, value);
        default:
            // A BAR number that exists but has no 32-bit access here, such as 1, gives kFailed; a
            // number beyond the BARs gives kInvalidArgument.
            return bar < plx::kBarCount ? plx::kFailed : plx::kInvalidArgument;
    }
}

uint32_t BarWrite32(uint32_t cardId, uint8_t bar, uint32_t offset, uint32_t value) {
    if (bar == 0) {
        return BridgeRegisterWrite(cardId, offset, value);
    }
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return plx::kInvalidHandle;
    }
    FpgaContext ctx = Context(card);
    uint32_t status = plx::kFailed;
    switch (bar) {
        case 2:
            status = GetFpgaModel().WritePinWindow(ctx, offset, value);
            break;
        case 3:
            status = GetFpgaModel().Write(ctx, offset, value);
            if (status == plx::kSuccess) {
                RefreshFieldsLocked(card);  // the write may have changed the timing or the interrupt enable
            }
            break;
        default:
            status = bar < plx::kBarCount ? plx::kFailed : plx::kInvalidArgument;
            break;
    }
    return status;
}

// Hands out a direct pointer into the shared record, which stays mapped for the life of the
// process. Access through it takes no lock and bypasses BarRead32 and BarWrite32: a write does not
// reach the FPGA model or refresh the field clock, and the bridge's control register shows its
// stored input bit.
void* BarWindow(uint32_t cardId, uint8_t bar, std::size_t* size) {
    CardState* card = Card(cardId);
    *size = 0;
    if (card == nullptr) {
        return nullptr;
    }
    switch (bar) {
        case 0:
            *size = kBridgeRegisterBytes;
            return card->bridge.registers;
        case 2:
            *size = kPinWindowBytes;
            return card->fpga.pinWindow;
        case 3:
            *size = kFpgaRegisterBytes;
            return card->fpga.registers;
        default:
            return nullptr;
    }
}

// ------------------------------------------------------------ time

uint64_t CardTime100ns(uint32_t cardId) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    // 0 is the answer for an unknown card as well as for one just powered on.
    return card != nullptr && lock.ok() ? CardTimeLocked(card) : 0;
}

// Part ticks are dropped: 12345 units of 100 ns give 123 ticks.
uint64_t CardTicks(uint32_t cardId) { return CardTime100ns(cardId) / k100nsPerTick; }

// Read without the lock, as the folder is written once, before the registry is marked done. The
// pointer leads into the mapping, so the caller must not free it.
const char* StateDirectory() {
    RegistryHeader* h = Header();
    return h != nullptr ? h->stateDirectory : "";
}

}  // namespace qn::cardsim
