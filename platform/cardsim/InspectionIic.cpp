/*
 * Gives access to a card's simulated IIC bus and audio codec. Apart from EepromSaves, which reads
 * its counter straight from the card state, the functions end up in WithBus, which holds the
 * registry lock while a lambda works on the bus model. Results are copied out before the lock is
 * released.
 */
#include "platform/cardsim/InspectionIic.h"

#include "platform/cardsim/CardDevices.h"
#include "platform/cardsim/Registry.h"

namespace qn::cardsim {

using namespace detail;

namespace {

// Runs f(bus) under the registry lock; false for an unknown card.
template <typename F>
bool WithBus(uint32_t cardId, F&& f) {
    return WithCard(cardId, [&](CardState& card) {
        // This object lives only for the one call, so f must copy what it needs and not keep the
        // bus reference.
        CardIic iic(&card);
        f(iic.bus());
    });
}

}  // namespace

std::vector<IicTraceEntry> GetIicTrace(uint32_t cardId) {
    std::vector<IicTraceEntry> trace;
    WithBus(cardId, [&](IicBusModel& bus) { trace = bus.Trace(); });
    return trace;
}

bool ClearIicTrace(uint32_t cardId) {
    return WithBus(cardId, [](IicBusModel& bus) { bus.ClearTrace(); });
}

bool SetIicTraceBits(uint32_t cardId, bool on) {
    return WithBus(cardId, [&](IicBusModel& bus) { bus.SetTraceBits(on); });
}

uint8_t PeekIicRegister(uint32_t cardId, uint8_t address, uint8_t reg) {
    // Stays 0xFF for an unknown card, which therefore reads like an absent device.
    uint8_t v = 0xFF;
    WithBus(cardId, [&](IicBusModel& bus) { v = bus.PeekRegister(address, reg); });
    return v;
}

bool PokeIicRegister(uint32_t cardId, uint8_t address, uint8_t reg, uint8_t value) {
    bool ok = false;
    // The answer comes from PokeRegister, because the result of WithBus would only tell that the
    // card was found.
    WithBus(cardId, [&](IicBusModel& bus) { ok = bus.PokeRegister(address, reg, value); });
    return ok;
}

uint8_t PeekEeprom(uint32_t cardId, uint8_t offset) { return PeekIicRegister(cardId, kEepromAddress, offset); }

bool PokeEeprom(uint32_t cardId, uint8_t offset, uint8_t value) {
    return PokeIicRegister(cardId, kEepromAddress, offset, value);
}

uint32_t EepromSaves(uint32_t cardId) {
    RegistryLock lock;
    CardState* card = Card(cardId);
    // Card() is called before the lock is checked, but the state is read only when both succeeded;
    // otherwise the count is 0.
    return card != nullptr && lock.ok() ? card->iic.eepromSaves : 0;
}

bool SetDecoderSignal(uint32_t cardId, uint32_t input, bool present) {
    // True means that the card was found and the call made; it says nothing about whether the
    // input exists. The fault setters below report in the same way.
    return WithBus(cardId, [&](IicBusModel& bus) { bus.SetDecoderSignal(input, present); });
}

bool SetIicEngineStuck(uint32_t cardId, uint32_t bits) {
    return WithBus(cardId, [&](IicBusModel& bus) { bus.SetEngineStuck(bits); });
}

bool SetEepromStuckBits(uint32_t cardId, uint8_t offset, uint8_t bits) {
    return WithBus(cardId, [&](IicBusModel& bus) { bus.SetEepromStuckBits(offset, bits); });
}

uint8_t GetCodecStatus(uint32_t cardId) {
    // An unknown card also gives 0, so this value alone does not prove that a codec answered.
    uint8_t v = 0;
    WithBus(cardId, [&](IicBusModel& bus) { v = bus.CodecStatus(); });
    return v;
}

uint8_t GetCodecData(uint32_t cardId, uint32_t index) {
    uint8_t v = 0;
    WithBus(cardId, [&](IicBusModel& bus) { v = bus.CodecData(index); });
    return v;
}

std::vector<L3LogEntry> GetL3Log(uint32_t cardId) {
    std::vector<L3LogEntry> log;
    WithBus(cardId, [&](IicBusModel& bus) { log = bus.L3Log(); });
    return log;
}

bool ClearL3Log(uint32_t cardId) {
    return WithBus(cardId, [](IicBusModel& bus) { bus.ClearL3Log(); });
}

}  // namespace qn::cardsim
