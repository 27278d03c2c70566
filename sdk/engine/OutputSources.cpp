// The output raster and the captured stream's source.
#include "sdk/engine/MainFunc.h"

// The card's input is switched by the board support before this call.
uint32_t CPlayCardMainFunc::SetVideoSource(uint32_t) { return 1; }

uint32_t CPlayCardMainFunc::SetVideoOutput(uint32_t output) {
    // The raster stays standard definition: composing at 1280x720 or 1920x1080
    // for this card would shrink the overlay into a corner, overrun the
    // recorder frames and be scaled down again at every frame.
    const uint32_t kind = output & 0xF;
    if (kind == 5 || kind == 6) return 0;
    m_csState.Enter();
    m_sizeOutput = m_nVideoMode == 1 ? m_sizePal : m_sizeNtsc;
    m_csState.Leave();
    return 1;
}

FrameSize CPlayCardMainFunc::GetOutputSize() {
    m_csState.Enter();
    const FrameSize size = m_sizeOutput;
    m_csState.Leave();
    return size;
}
