// Inspection and fault injection of the simulated cards' IIC bus (EEPROM,
// video decoder and encoder behind FPGA register 96) and of the audio codec on
// the L3 lines (register 108). The path register 96 takes follows the FPGA
// version (SetFpgaVersion in Inspection.h): pin mode before version byte 4
// (0x203xx), the IIC engine from it on (0x204xx).
//
// Functions return false (or empty results) for a card id beyond the card count.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cardsim/IicSim.h"

namespace qn::cardsim {

// The bus trace, oldest first (the last kIicTraceEntries entries; each records
// the process that made the access).
std::vector<IicTraceEntry> GetIicTrace(uint32_t cardId);
bool ClearIicTrace(uint32_t cardId);
// Trace every bit sampled in pin mode as well (off at power-on).
bool SetIicTraceBits(uint32_t cardId, bool on);

// A register of a device on the bus (0xFF for an absent device).
uint8_t PeekIicRegister(uint32_t cardId, uint8_t address, uint8_t reg);
bool PokeIicRegister(uint32_t cardId, uint8_t address, uint8_t reg, uint8_t value);
// A byte of the EEPROM, and a preset of one (kept in the card's EEPROM file).
uint8_t PeekEeprom(uint32_t cardId, uint8_t offset);
bool PokeEeprom(uint32_t cardId, uint8_t offset, uint8_t value);
// Times the EEPROM was saved to its file.
uint32_t EepromSaves(uint32_t cardId);

// The decoder's signal on one input (bit 6 of its status register 0x1F).
bool SetDecoderSignal(uint32_t cardId, uint32_t input, bool present);

// Faults: engine state bits that stay set (0 clears), bits of one EEPROM byte stuck at 1.
bool SetIicEngineStuck(uint32_t cardId, uint32_t bits);
bool SetEepromStuckBits(uint32_t cardId, uint8_t offset, uint8_t bits);

// The audio codec: its status register, data register 0..3 and the bytes it decoded.
uint8_t GetCodecStatus(uint32_t cardId);
uint8_t GetCodecData(uint32_t cardId, uint32_t index);
std::vector<L3LogEntry> GetL3Log(uint32_t cardId);
bool ClearL3Log(uint32_t cardId);

}  // namespace qn::cardsim
