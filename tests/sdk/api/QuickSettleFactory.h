// The live card components with the settle pauses of the bridge's open, the
// sync change and the EEPROM bytes left out: nothing settles on the simulated card, and tests that
// open and close a card round after round stay quick.
#pragma once

#include <cstdint>

#include "sdk/api/CardComponents.h"
#include "sdk/hardware/BoardSupport.h"
#include "sdk/hardware/NvRam.h"

namespace qn::test {

class QuickSettleFactory : public CCardComponentFactory {
public:
    CVq8800playBoardSupport* CreateBoardSupport(uint32_t cardIndex, const CardComponents& built) override {
        if (built.nvram != nullptr) built.nvram->SetBytePause(0);
        CVq8800playBoardSupport* board = CCardComponentFactory::CreateBoardSupport(cardIndex, built);
        if (board != nullptr) {
            board->SetOpenSettleTime(0);
            board->SetSyncSettleTime(0);
        }
        return board;
    }
};

}  // namespace qn::test
