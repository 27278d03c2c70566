/*
 * Brackets a period of pin work on the card. Opening ends with BAR 2 mapped and unwinds its own
 * steps when one fails, so closing belongs only after a successful opening.
 */
#include "sdk/hardware/PinWindowAccess.h"

#include "sdk/hardware/PciBridge.h"

namespace qn::hw {

uint32_t OpenPinWindow(CVq8800playPciBridge* bridge, uint32_t cardIndex, uintptr_t* pinWindow) {
    *pinWindow = 0;
    if (bridge == nullptr || !bridge->SelectCard(cardIndex) || !bridge->OpenDevice()) {
        return 0;
    }
    // From here on a failure gives the device back, so that the card can open it.
    if (!bridge->WritePlxRegisterBit(0x18, 6, 0)) {
        bridge->CloseDevice();
        return 0;
    }
    if (!bridge->MapBar(2, pinWindow)) {
        *pinWindow = 0;
        bridge->WritePlxRegisterBit(0x18, 6, 1);
        bridge->CloseDevice();
        return 0;
    }
    return 1;
}

uint32_t ClosePinWindow(CVq8800playPciBridge* bridge, uintptr_t* pinWindow, bool reset) {
    uint32_t ok = bridge->WritePlxRegisterBit(0x18, 6, 1);
    // In no-hardware mode MapBar succeeds but leaves the window 0, so there is nothing to unmap.
    if (*pinWindow != 0) {
        ok &= bridge->UnmapBar(pinWindow);
    }
    *pinWindow = 0;
    ok &= reset ? bridge->ResetDevice() : bridge->CloseDevice();
    return ok != 0 ? 1 : 0;
}

}  // namespace qn::hw
