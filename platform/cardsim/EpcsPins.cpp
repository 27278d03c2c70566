// The configuration pins of the simulated card.
#include "platform/cardsim/EpcsPins.h"

#include <cstdio>
#include <cstring>

namespace qn::cardsim {
namespace {

uint32_t Bit(uint32_t word, uint32_t bit) { return (word >> bit) & 1u; }

}  // namespace

void ConfigPinsPowerOn(ConfigPinsState& s, uint32_t siliconId, uint32_t idcode, const char* flashPath) {
    // Bits 2, 3, 5, 8, 9 and 12 are set, so nCE, nCONFIG, nCS and TMS rest high while TCK and DCLK
    // rest low.
    s.pinWord = kRestPinWord;
    s.input = 1;
    s.nconfigLow = 0;
    s.reserved0 = 0;
    s.fpgaReloads = 0;
    s.pinWrites = 0;
    s.reserved1 = 0;
    JtagPowerOn(s.tap, idcode);
    EpcsPowerOn(s.epcs, siliconId, flashPath);
}

uint32_t ConfigPinsWrite(ConfigPinsState& s, uint32_t offset, const ConfigPinsHost& host) {
    const uint32_t word = offset / 4;
    ++s.pinWrites;
    s.pinWord = word;
    // Both devices see the levels of every write; bit 7 picks which output is returned, not which
    // device is driven.
    const uint32_t data = EpcsPins(s.epcs, Bit(word, 5), Bit(word, 6), Bit(word, 4), host.now100ns, host.flashPath);
    const uint32_t tdo = JtagPins(s.tap, Bit(word, 10), Bit(word, 12), Bit(word, 11));
    const uint32_t nconfig = Bit(word, 3);
    if (nconfig == 0) {
        s.nconfigLow = 1;
    } else if (s.nconfigLow) {
        // Several writes with nCONFIG low count as one pulse. The flag is cleared before the
        // callback, so the pulse is already over when the host acts on it.
        s.nconfigLow = 0;
        ++s.fpgaReloads;
        if (host.onFpgaReload != nullptr) {
            host.onFpgaReload(host.context);
        }
    }
    s.input = Bit(word, 7) ? tdo : data;
    return s.input;
}

bool FlashFilePath(const char* stateDirectory, uint32_t cardId, char* path, uint32_t size) {
    if (stateDirectory == nullptr || stateDirectory[0] == '\0' || path == nullptr) return false;
    const int n = std::snprintf(path, size, "%s/card%u-flash.bin", stateDirectory, cardId);
    // snprintf returns the length without the terminator, so a result equal to size means the path
    // was cut short.
    return n > 0 && static_cast<uint32_t>(n) < size;
}

}  // namespace qn::cardsim
