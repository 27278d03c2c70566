// The PCI configuration fix-up.
#include "sdk/hardware/PciFixup.h"

#include "platform/os/Os.h"
#include "platform/winring0/WinRing0.h"

namespace qn::hw {

uint32_t RewritePciConfigWord(uint32_t vendorId, uint32_t deviceId, uint32_t reg, uint32_t value, uint32_t) {
    namespace w = qn::winring0;
    // The library is reached by ordinal. All five entries must be present before it is started, so
    // an incomplete set returns 0 with no device touched.
    auto initialize = reinterpret_cast<w::InitializeProc>(w::ProcByOrdinal(w::kOrdinalInitialize));
    auto deinitialize = reinterpret_cast<w::DeinitializeProc>(w::ProcByOrdinal(w::kOrdinalDeinitialize));
    auto find = reinterpret_cast<w::FindPciDeviceByIdProc>(w::ProcByOrdinal(w::kOrdinalFindPciDeviceById));
    auto read = reinterpret_cast<w::ReadPciConfigWordProc>(w::ProcByOrdinal(w::kOrdinalReadPciConfigWord));
    auto write = reinterpret_cast<w::WritePciConfigWordProc>(w::ProcByOrdinal(w::kOrdinalWritePciConfigWord));
    if (initialize == nullptr || deinitialize == nullptr || find == nullptr || read == nullptr || write == nullptr) {
        return 0;
    }
    if (initialize() == 0) {
        return 0;
    }
    for (uint8_t index = 0; index < 8; ++index) {
        const uint32_t address = find(static_cast<uint16_t>(vendorId), static_cast<uint16_t>(deviceId), index);
        // An index without a device is skipped rather than ending the loop, so later indices are
        // still tried. Finding no card at all still returns 1.
        if (address == w::kNoDevice) {
            continue;
        }
        const uint16_t current = read(address, static_cast<uint8_t>(reg));
        // Only the low 16 bits are compared and written. With 0x4008 at 0x0C, 0x08 lands in the
        // byte at 0x0C and 0x40 in the byte at 0x0D.
        if (current != static_cast<uint16_t>(value)) {
            write(address, static_cast<uint8_t>(reg), static_cast<uint16_t>(value));
        }
    }
    deinitialize();
    return 1;
}

void FixPciConfiguration(uint32_t cardType) {
    if (cardType == 0x2210) {
        qn::os::OutputDebugString("\n rewrite !! ");
        if (RewritePciConfigWord(0x514E, 0x2210, kFixupRegister, kFixupValue, 0xFFFF) == 0) {
            qn::os::OutputDebugString("\n rewrite failed!! ");
        }
        return;
    }
    // The second id is handled whatever the first call returned; each call starts and stops the
    // library itself.
    RewritePciConfigWord(0x514E, 0x2000, kFixupRegister, kFixupValue, 0xFFFF);
    RewritePciConfigWord(0x514E, 0x2200, kFixupRegister, kFixupValue, 0xFFFF);
}

}  // namespace qn::hw
