// The video-play lock: held by the video output thread around each frame's
// composition and write, and by an application between VideoPlayLock and
// VideoPlayUnlock, which then holds the output between two frames.
#include "sdk/engine/MainFunc.h"

uint32_t CPlayCardMainFunc::VideoPlayLock() {
    m_csVideoPlay.Enter();
    if (m_nVideoPlayDepth++ == 0) m_nVideoPlayHolder.store(qn::os::GetCurrentThreadId(), std::memory_order_relaxed);
    return 1;
}

uint32_t CPlayCardMainFunc::VideoPlayUnlock() {
    if (m_nVideoPlayHolder.load(std::memory_order_relaxed) != qn::os::GetCurrentThreadId() || m_nVideoPlayDepth == 0) {
        return 0;
    }
    if (--m_nVideoPlayDepth == 0) m_nVideoPlayHolder.store(0, std::memory_order_relaxed);
    m_csVideoPlay.Leave();
    return 1;
}

bool CPlayCardMainFunc::EnterVideoPlayUntilStopped() {
    // An application may hold the lock for as long as it likes; the output
    // thread must still end when the engine closes.
    while (!m_csVideoPlay.TryEnter()) {
        if (StopRequested()) return false;
        qn::os::Sleep(1);
    }
    return true;
}
