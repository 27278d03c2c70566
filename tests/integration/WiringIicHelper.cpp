// Helper process of the IIC wiring tests: transfers on card 0's IIC bus through
// the SDK's drivers. Usage: wiring_iic_helper decoder|eeprom <transfers>.
// Prints "ready" once the card is open, starts on the line "go" and prints
// "done <failures>" at the end. Each transfer is followed by a pause of a
// millisecond, as a driver between its accesses.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/Os.h"
#include "sdk/hardware/NvRam.h"
#include "sdk/hardware/VideoChips.h"
#include "tests/integration/WiringFixture.h"

namespace {

uint32_t DecoderTransfers(CIicMaster* iic, uint32_t count) {
    CVideoDecoderSaa7114 decoder(iic);
    uint32_t failures = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t reg = 0x10 + i % 8;
        const uint32_t value = (i * 37 + 11) & 0xFF;
        uint32_t back = 0;
        if (decoder.WriteRegister(reg, value) != 1 || decoder.ReadRegister(reg, &back) != 1 || back != value) {
            ++failures;
        }
        qn::os::Sleep(1);  // the other process gets the bus meanwhile
    }
    return failures;
}

uint32_t EepromTransfers(CIicMaster* iic, uint32_t count) {
    CVq8800ioNvRam nvram(iic);
    nvram.SetBytePause(0);
    uint32_t failures = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = 128 + (i % 16) * 4;
        const uint8_t bytes[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(~i), static_cast<uint8_t>(i * 3), 0xA5};
        uint8_t back[4] = {};
        if (nvram.WriteBytes(offset, bytes, 4) != 1 || nvram.ReadBytes(offset, back, 4) != 1 ||
            std::memcmp(back, bytes, 4) != 0) {
            ++failures;
        }
        qn::os::Sleep(1);  // the other process gets the bus meanwhile
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::string what = argv[1];
    const uint32_t count = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    qn::test::CardObjects card;
    if (!card.Open() || (what != "decoder" && what != "eeprom")) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr || std::strncmp(line, "go", 2) != 0) {
        return 1;
    }
    const uint32_t failures =
        what == "decoder" ? DecoderTransfers(card.iic.get(), count) : EepromTransfers(card.iic.get(), count);
    std::printf("done %u\n", failures);
    std::fflush(stdout);
    return 0;
}
