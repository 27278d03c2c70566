// The card's configuration pins behind the BAR 2 pin window: the pin levels
// travel on the address of each write (pin word = byte offset / 4):
//   bit 2 nCE and bit 3 nCONFIG of the FPGA, bit 4 ASDI, bit 5 nCS and
//   bit 6 DCLK of the configuration flash, bits 10 TCK, 11 TDI and 12 TMS of
//   the CPLD's JTAG port; bit 7 selects TDO onto the bridge's general-purpose
//   input, else the flash's DATA is there.
// nCONFIG driven low and then high makes the FPGA reload its configuration:
// counted here and reported through a callback, so that the card can return
// its FPGA to its power-on state.
//
// The state is a plain record without pointers (the card registry keeps it in
// shared memory); ConfigPinsWrite is the entry point for every pin write, in order.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/cardsim/EpcsDevice.h"
#include "platform/cardsim/JtagTap.h"

namespace qn::cardsim {

inline constexpr uint32_t kRestPinWord = 0x132C;

struct ConfigPinsState {
    uint32_t pinWord;     // the last pin word written
    uint32_t input;       // level on the bridge's general-purpose input
    uint32_t nconfigLow;  // nCONFIG is held low
    uint32_t reserved0;
    uint64_t fpgaReloads;  // nCONFIG low-then-high edges
    uint64_t pinWrites;
    JtagTapState tap;
    uint32_t reserved1;
    EpcsState epcs;  // last: it holds the flash contents
};
static_assert(std::is_trivially_copyable_v<ConfigPinsState> && std::is_standard_layout_v<ConfigPinsState>);

// What a pin write needs of the card around it.
struct ConfigPinsHost {
    uint64_t now100ns = 0;            // card time
    const char* flashPath = nullptr;  // where the flash contents persist (nullptr: nowhere)
    void (*onFpgaReload)(void* context) = nullptr;
    void* context = nullptr;
};

// Powers the pins and devices on: pins at rest, the flash with `siliconId` and
// its contents from `flashPath`, the TAP with `idcode`.
void ConfigPinsPowerOn(ConfigPinsState& s, uint32_t siliconId, uint32_t idcode, const char* flashPath);
// One write into the pin window at byte `offset`. Returns the level on the
// bridge's general-purpose input after it.
uint32_t ConfigPinsWrite(ConfigPinsState& s, uint32_t offset, const ConfigPinsHost& host);

// The file in which a card's flash contents persist: "<stateDir>/card<id>-flash.bin".
// Returns false when it does not fit.
bool FlashFilePath(const char* stateDirectory, uint32_t cardId, char* path, uint32_t size);

}  // namespace qn::cardsim
