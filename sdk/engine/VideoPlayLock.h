// The video-play lock: held by the video output thread around each frame's
// composition and write, and by an application between VideoPlayLock and
// VideoPlayUnlock, which then holds the output between two frames.
//
// It is recursive for its holder and released only by it. It keeps its holder
// as plain state (the thread id and the depth, behind a mutex that is never
// held across calls), so that an engine may be destroyed while an application
// thread still holds it: the card's close does not wait for a holder, only for
// callers inside the exports.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CVideoPlayLock {
public:
    // How often a waiter looks at its reason to give up.
    static constexpr std::chrono::milliseconds kGiveUpPoll{5};

    CVideoPlayLock() = default;
    CVideoPlayLock(const CVideoPlayLock&) = delete;
    CVideoPlayLock& operator=(const CVideoPlayLock&) = delete;

    // Takes the lock when it is free or already the caller's.
    bool TryEnter();
    // Waits until the lock is had (true), or until `giveUp()` holds (false,
    // not taken); Wake() makes the waiters look at once.
    template <typename GiveUp>
    bool EnterUnless(GiveUp&& giveUp) {
        const uint32_t me = CurrentThread();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (holder_ == 0 || holder_ == me) {
                holder_ = me;
                ++depth_;
                return true;
            }
            if (giveUp()) return false;
            released_.wait_for(lock, kGiveUpPoll);
        }
    }
    // One level of the caller's hold; false (nothing released) when the
    // caller does not hold the lock.
    bool Leave();
    void Wake();

private:
    static uint32_t CurrentThread();

    std::mutex mutex_;
    std::condition_variable released_;
    uint32_t holder_ = 0;  // thread id, 0 for none
    uint32_t depth_ = 0;
};
