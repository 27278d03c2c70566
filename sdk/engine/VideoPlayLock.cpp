// The video-play lock (VideoPlayLock.h) and the engine's operations on it.
#include "sdk/engine/VideoPlayLock.h"

#include "platform/os/Os.h"
#include "sdk/engine/MainFunc.h"

uint32_t CVideoPlayLock::CurrentThread() { return qn::os::GetCurrentThreadId(); }

bool CVideoPlayLock::TryEnter() {
    const uint32_t me = CurrentThread();
    std::lock_guard<std::mutex> lock(mutex_);
    if (holder_ != me && (holder_ != 0 || !waiting_.empty())) return false;
    holder_ = me;
    ++depth_;
    return true;
}

bool CVideoPlayLock::Leave() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (holder_ != CurrentThread() || depth_ == 0) return false;
        if (--depth_ != 0) return true;
        holder_ = 0;
    }
    released_.notify_all();
    return true;
}

uint32_t CVideoPlayLock::Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(waiting_.size());
}

void CVideoPlayLock::Wake() {
    // Taken and released so that a waiter between its look and its wait does
    // not miss the call.
    { std::lock_guard<std::mutex> lock(mutex_); }
    released_.notify_all();
}

// ---------------------------------------------------------------- the engine's side

uint32_t CPlayCardMainFunc::VideoPlayLock() {
    // A close of the card ends the wait: the caller gets 0 and holds nothing.
    return m_csVideoPlay.EnterUnless([this] { return CallerWaitsCancelled(); }) ? 1 : 0;
}

uint32_t CPlayCardMainFunc::VideoPlayUnlock() { return m_csVideoPlay.Leave() ? 1 : 0; }

bool CPlayCardMainFunc::EnterVideoPlayUntilStopped() {
    // An application may hold the lock for as long as it likes; the output
    // thread must still end when the engine closes.
    return m_csVideoPlay.EnterUnless([this] { return StopRequested(); });
}
