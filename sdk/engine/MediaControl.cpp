// Media playback control: the switch that lets played files reach the output.
#include "sdk/engine/MainFunc.h"

uint32_t CPlayCardMainFunc::EnableMediaFilePlayback() {
    m_csState.Enter();
    m_bMediaFilePlayback = 1;
    m_csState.Leave();
    return 1;
}

uint32_t CPlayCardMainFunc::DisableMediaFilePlayback() {
    m_csState.Enter();
    m_bMediaFilePlayback = 0;
    // The picture on air belongs to the video output thread, which blackens it
    // at its next composition, so that the old picture does not come back when
    // playback is switched on again. Without the thread there is no picture.
    if (m_bVideoOutputRunning.load() != 0) m_bBlackenMediaOnAir.store(1);
    m_csState.Leave();
    return 1;
}
