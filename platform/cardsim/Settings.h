// Settings of the simulated cards, read from the environment when the registry
// is made (see CardSim.h for the variables).
#pragma once

#include <cstdint>
#include <string>

#include "platform/cardsim/CardSim.h"

namespace qn::cardsim::detail {

uint32_t SettingCardCount();
// The identity card `cardId` powers on with.
CardIdentity SettingIdentity(uint32_t cardId);
uint16_t SettingHostBridgeDevice();
std::string SettingStateDirectory();
std::string SettingNamespace();
// The silicon id of a card's configuration flash (QN_SIM_FLASH_ID, default the
// EPCS4's) and the IDCODE of its CPLD's JTAG port (QN_SIM_JTAG_IDCODE).
uint32_t SettingFlashId(uint32_t cardId);
uint32_t SettingJtagIdcode(uint32_t cardId);

// Whether a new registry keeps a manual card clock (QN_SIM_MANUAL_CLOCK=1).
bool SettingManualClock();

// Parses a decimal or 0x-prefixed number; false when the text is not one.
bool ParseNumber(const char* text, uint64_t* value);

}  // namespace qn::cardsim::detail
