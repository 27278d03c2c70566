// The simulated card's DMA channels: open, close, status, control and the
// transfers between host memory and card memory, with their injected faults.
#include "platform/cardsim/CardCore.h"

#include <cstring>

#include "platform/cardsim/Registry.h"
#include "platform/os/Os.h"

namespace qn::cardsim {

using namespace detail;

namespace {

DmaChannelState* Channel(CardState* card, uint8_t channel) {
    return card != nullptr && channel < 2 ? &card->bridge.dma[channel] : nullptr;
}

// Finds a DMA channel while `lock` is held: kInvalidHandle for an unknown card
// or a lock that could not be had, kInvalidArgument for a channel beyond two.
uint32_t LockedChannel(const RegistryLock& lock, uint32_t cardId, uint8_t channel, DmaChannelState** ch) {
    // Card() just computes an address in the mapping, so it can run before the lock is known to be
    // held; the record's contents may not be used until then.
    CardState* card = Card(cardId);
    if (card == nullptr || !lock.ok()) {
        return plx::kInvalidHandle;
    }
    *ch = Channel(card, channel);
    return *ch != nullptr ? plx::kSuccess : plx::kInvalidArgument;
}

// Takes the next transfer's fault off the channel.
DmaFault TakeFault(DmaChannelState& ch) {
    // The copy keeps the fault whole for the caller, even on its last use. With a count of 2, the
    // first transfer leaves 1, the second leaves 0 and sets the kind to None, and the third meets
    // no fault.
    DmaFault f = ch.fault;
    if (f.kind == DmaFaultKind::None || f.count == 0) {
        return DmaFault{DmaFaultKind::None, 0, 0, 0};
    }
    // kFaultForever is tested first, which keeps the decrement from running on it.
    if (f.count != kFaultForever && --ch.fault.count == 0) {
        ch.fault.kind = DmaFaultKind::None;
    }
    return f;
}

}  // namespace

uint32_t DmaOpen(uint32_t cardId, uint8_t channel) {
    RegistryLock lock;
    DmaChannelState* ch = nullptr;
    if (const uint32_t found = LockedChannel(lock, cardId, channel, &ch); found != plx::kSuccess) {
        return found;
    }
    // Logged ahead of the state check, so the ring also shows attempts that are refused.
    LogEvent(*ch, DmaEvent::Open);
    if (ch->state != static_cast<uint32_t>(plx::DmaState::Closed)) {
        return plx::kFailed;  // already open
    }
    ch->open = 1;
    ch->state = static_cast<uint32_t>(plx::DmaState::Idle);
    return plx::kSuccess;
}

uint32_t DmaClose(uint32_t cardId, uint8_t channel) {
    RegistryLock lock;
    DmaChannelState* ch = nullptr;
    if (const uint32_t found = LockedChannel(lock, cardId, channel, &ch); found != plx::kSuccess) {
        return found;
    }
    LogEvent(*ch, DmaEvent::Close);
    // A channel whose transfer is running or paused refuses to close; it must first reach Idle by
    // finishing, by an abort or by a card reset.
    switch (static_cast<plx::DmaState>(ch->state)) {
        case plx::DmaState::Closed:
            return plx::kFailed;
        case plx::DmaState::InProgress:
        case plx::DmaState::Paused:
            return plx::kDmaInProgress;
        default:
            ch->open = 0;
            ch->state = static_cast<uint32_t>(plx::DmaState::Closed);
            return plx::kSuccess;
    }
}

uint32_t DmaStatus(uint32_t cardId, uint8_t channel, plx::DmaState* state) {
    RegistryLock lock;
    DmaChannelState* ch = nullptr;
    if (const uint32_t found = LockedChannel(lock, cardId, channel, &ch); found != plx::kSuccess) {
        return found;
    }
    LogEvent(*ch, DmaEvent::Status);
    *state = static_cast<plx::DmaState>(ch->state);
    return plx::kSuccess;
}

uint32_t DmaControl(uint32_t cardId, uint8_t channel, plx::DmaCommand command) {
    RegistryLock lock;
    DmaChannelState* ch = nullptr;
    if (const uint32_t found = LockedChannel(lock, cardId, channel, &ch); found != plx::kSuccess) {
        return found;
    }
    if (static_cast<uint32_t>(command) > 3) {
        return plx::kInvalidArgument;
    }
    static constexpr DmaEvent kEvents[] = {DmaEvent::Pause, DmaEvent::PauseImmediate, DmaEvent::Resume,
                                           DmaEvent::Abort};
    LogEvent(*ch, kEvents[static_cast<uint32_t>(command)]);
    // The command's number selects its bit in controlFailMask: command 2, logged as Resume, is
    // tested with 1 << 2 = 4. An injected failure is returned ahead of the closed check and leaves
    // the state as it was.
    const uint32_t bit = 1u << static_cast<uint32_t>(command);
    if (ch->controlFailMask & bit) {
        return ch->controlFailStatus;
    }
    auto& state = ch->state;
    if (state == static_cast<uint32_t>(plx::DmaState::Closed)) {
        return plx::kChannelClosed;
    }
    // A command that does not fit the state, such as pausing an idle channel, succeeds and changes
    // nothing. Abort leads to Idle from whichever open state it finds.
    switch (command) {
        case plx::DmaCommand::Pause:
        case plx::DmaCommand::PauseImmediate:
            if (state == static_cast<uint32_t>(plx::DmaState::InProgress)) {
                state = static_cast<uint32_t>(plx::DmaState::Paused);
            }
            break;
        case plx::DmaCommand::Resume:
            if (state == static_cast<uint32_t>(plx::DmaState::Paused)) {
                state = static_cast<uint32_t>(plx::DmaState::InProgress);
            }
            break;
        case plx::DmaCommand::Abort:
            state = static_cast<uint32_t>(plx::DmaState::Idle);
            break;
    }
    return plx::kSuccess;
}

// Works in two locked stretches, with the sleep of a delayed transfer between them. The first
// checks the request and settles the injected fault; the second copies the data and counts it. The
// channel's state carries an abort or reset by another caller across the gap.
uint32_t DmaTransfer(uint32_t cardId, uint8_t channel, void* host, uint32_t localAddress, uint32_t byteCount,
                     bool toCard, uint32_t timeoutMs, bool* raiseDone) {
    *raiseDone = false;
    DmaFault fault;
    {
        RegistryLock lock;
        DmaChannelState* ch = nullptr;
        if (const uint32_t found = LockedChannel(lock, cardId, channel, &ch); found != plx::kSuccess) {
            return found;
        }
        LogEvent(*ch, DmaEvent::Transfer);
        uint32_t status = plx::kSuccess;
        // The order decides which status wins: a closed channel is reported ahead of a null
        // buffer. The address sum is made in 64 bits, as 0xFFFFFFFF + 1 would wrap to 0 and pass.
        // These refusals come before TakeFault, so they use up no injected fault.
        if (ch->state == static_cast<uint32_t>(plx::DmaState::Closed)) {
            status = plx::kChannelClosed;
        } else if (ch->state != static_cast<uint32_t>(plx::DmaState::Idle)) {
            status = plx::kDmaInProgress;
        } else if (host == nullptr) {
            status = plx::kNullParameter;
        } else if (static_cast<uint64_t>(localAddress) + byteCount > kCardMemoryBytes) {
            status = plx::kOutOfRange;
        }
        if (status != plx::kSuccess) {
            ch->lastStatus = status;
            return status;
        }
        fault = TakeFault(*ch);
        switch (fault.kind) {
            case DmaFaultKind::Timeout:
            case DmaFaultKind::Busy:
                // Both kinds leave the channel InProgress with nothing copied, as a hung transfer
                // would. Later transfers get kDmaInProgress until an abort or a reset makes the
                // channel Idle.
                ch->state = static_cast<uint32_t>(plx::DmaState::InProgress);
                ch->lastStatus = fault.kind == DmaFaultKind::Timeout ? plx::kWaitTimeout : plx::kDmaInProgress;
                return ch->lastStatus;
            case DmaFaultKind::Status:
                ch->lastStatus = fault.status;
                return fault.status;
            case DmaFaultKind::Delay:
                ch->state = static_cast<uint32_t>(plx::DmaState::InProgress);
                break;
            default:
                break;
        }
    }
    if (fault.kind == DmaFaultKind::Delay) {
        // The transfer runs for a while; the channel is busy meanwhile.
        os::Sleep(fault.delayMs < timeoutMs ? fault.delayMs : timeoutMs);
    }
    RegistryLock lock;
    CardState* card = Card(cardId);
    if (!lock.ok()) {
        return plx::kFailed;
    }
    DmaChannelState* ch = Channel(card, channel);
    if (fault.kind == DmaFaultKind::Delay) {
        // With a delay of 50 ms and a timeout of 20, the sleep lasts 20 ms and the transfer times
        // out; with a delay of 20 and a timeout of 50, it also lasts 20 ms but the copy goes
        // ahead. Equal values count as a timeout.
        if (fault.delayMs >= timeoutMs) {
            ch->lastStatus = plx::kWaitTimeout;  // still running; an abort ends it
            return plx::kWaitTimeout;
        }
        if (ch->state != static_cast<uint32_t>(plx::DmaState::InProgress)) {
            ch->lastStatus = plx::kFailed;  // aborted or reset meanwhile
            return plx::kFailed;
        }
        ch->state = static_cast<uint32_t>(plx::DmaState::Idle);
    }
    uint8_t* memory = CardMemory(cardId) + localAddress;
    if (toCard) {
        std::memmove(memory, host, byteCount);
    } else {
        std::memmove(host, memory, byteCount);
    }
    ++ch->transfers;
    ch->bytes += byteCount;
    // LostDone gets this far like a normal transfer: data and counters are updated, and just the
    // done signal is held back. For other transfers the signal follows the channel's bit in
    // interruptDma.
    ch->lastStatus = plx::kSuccess;
    *raiseDone = fault.kind != DmaFaultKind::LostDone && ((card->bridge.interruptDma >> channel) & 1u) != 0;
    return plx::kSuccess;
}

}  // namespace qn::cardsim
