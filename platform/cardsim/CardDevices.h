// Internal to the card model: the device models that sit on the card beside
// the FPGA, over their state in the card's registry record. Every call runs
// under the registry lock.
#pragma once

#include <cstdint>

#include "platform/cardsim/FpgaModel.h"
#include "platform/cardsim/IicSim.h"

namespace qn::cardsim::detail {

struct CardState;

// The card's state folder, as the registry that holds the card records it.
const char* CardStateDirectory(const CardState* card);

// The IIC bus of a card, its EEPROM kept in the card's file in the state folder.
class CardIic {
public:
    explicit CardIic(CardState* card);
    CardIic(const CardIic&) = delete;
    CardIic& operator=(const CardIic&) = delete;
    IicBusModel& bus() { return bus_; }
    IicBusModel* operator->() { return &bus_; }

private:
    IicEepromStore store_;
    IicBusModel bus_;
};

// The devices at card power-on (after the FPGA's own power-on).
void PowerOnDevicesLocked(CardState* card);

// The FPGA loads its configuration afresh: its registers back to their
// power-on state, the IIC bus back to idle (its devices keep their registers).
void ReloadFpgaLocked(FpgaContext& ctx);

// A write into the pin window at byte `offset` reaches the configuration pins;
// the level they drive goes onto the bridge's general-purpose input.
void WriteConfigPinsLocked(FpgaContext& ctx, uint32_t offset);

}  // namespace qn::cardsim::detail
