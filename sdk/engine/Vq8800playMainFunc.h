// The play card's own level of the engine (MainFunc.h): the board support of
// the play card, which its open uses after the levels below have opened.
#pragma once

#include <cstdint>

#include "sdk/engine/MainFunc.h"

class CVq8800playBoardSupport;
class CDmaManager;

class CVq8800playMainFunc : public CPlayCardMainFunc {
public:
    CVq8800playMainFunc(uint32_t cardIndex, CVq8800playBoardSupport* board, CDmaManager* dma);

    uint32_t Open(uint32_t firstInSystem, uint32_t firstInProcess) override;

protected:
    CVq8800playBoardSupport* m_pPlayBoard;
};
