// The simulated serial configuration flash (EPCS1, EPCS4, EPCS16) of the card.
//
// Its state is a plain record without pointers, so that the card registry can
// keep it in shared memory; the functions act on it. The device is driven by
// its pin levels (nCS, DCLK, ASDI) and drives DATA:
//   - ASDI is sampled on the rising edge of DCLK, most significant bit first;
//   - DATA changes on the falling edge of DCLK.
// Commands: 0x06 write enable, 0xC7 bulk erase, 0x05 read status (bit 0 write
// in progress, bit 1 write enable latch), 0x02 page program (bits are only
// cleared; the address wraps inside its 256-byte page), 0x03 read bytes
// (continuous, wrapping at the end of the device), 0xAB silicon id.
// Erase and page program keep the busy bit set for a while (settable), or for
// ever when the busy bit is made stuck. The contents persist in a file.
#pragma once

#include <cstdint>

namespace qn::cardsim {

inline constexpr uint32_t kEpcsMaxBytes = 2u << 20;  // EPCS16
inline constexpr uint32_t kEpcsPageBytes = 256;
inline constexpr uint8_t kEpcs1Id = 0x10;
inline constexpr uint8_t kEpcs4Id = 0x12;
inline constexpr uint8_t kEpcs16Id = 0x14;
// Default busy times, 100-ns units.
inline constexpr uint64_t kEpcsEraseBusy = 50 * 10000;  // 50 ms
inline constexpr uint64_t kEpcsPageBusy = 200;          // 20 us

struct EpcsState {
    uint32_t siliconId;
    uint32_t capacity;  // bytes
    uint32_t selected;  // nCS is low
    uint32_t dclk;      // last DCLK level
    uint32_t asdi;      // last ASDI level
    uint32_t data;      // level on DATA
    uint32_t bitCount;  // bits of the byte being received
    uint32_t shiftIn;
    uint32_t byteCount;  // whole bytes received since nCS fell
    uint32_t command;
    uint32_t address;
    uint32_t output;  // the command's answer is being sent
    uint32_t outByte;
    uint32_t outBit;       // next bit of outByte (7 first)
    uint32_t writeEnable;  // write enable latch
    uint32_t stuckBusy;    // the busy bit never clears
    uint64_t busyUntil;    // card time, 100 ns
    uint64_t eraseBusy;    // 100 ns
    uint64_t pageBusy;     // 100 ns
    uint32_t pageCount;    // data bytes of the page program being received
    uint32_t reserved0;
    uint64_t erases;
    uint64_t pagesProgrammed;
    uint64_t commands;
    uint8_t page[kEpcsPageBytes];
    uint8_t contents[kEpcsMaxBytes];
};

// Capacity of a silicon id (an unsupported id gives the EPCS1's).
uint32_t EpcsCapacity(uint32_t siliconId);
// Powers the device on: the given id, the contents from `path` (erased when the
// file is missing or of another size; nullptr: erased).
void EpcsPowerOn(EpcsState& s, uint32_t siliconId, const char* path);
// The pins after a change, at card time `now` (100 ns). `path`: where the
// contents persist (nullptr: nowhere). Returns the level on DATA.
uint32_t EpcsPins(EpcsState& s, uint32_t ncs, uint32_t dclk, uint32_t asdi, uint64_t now, const char* path);
// The status register at card time `now`.
uint8_t EpcsStatus(const EpcsState& s, uint64_t now);

}  // namespace qn::cardsim
