// The video-play lock: held by the video output thread around each frame's
// composition and write, and by an application between VideoPlayLock and
// VideoPlayUnlock, which then holds the output between two frames.
//
// It is recursive for its holder and released only by it. It keeps its holder
// as plain state (the thread id and the depth, behind a mutex that is never
// held across calls), so that an engine may be destroyed while an application
// thread still holds it: the card's close does not wait for a holder, only for
// callers inside the exports.
//
// It is handed over in the order it was asked for: a thread that leaves it
// and asks again at once (the output thread between two frames) waits behind
// one that was already waiting, so an application gets it at the next frame
// however late the scheduler wakes it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class CVideoPlayLock {
public:
    // How often a waiter looks at its reason to give up.
    static constexpr std::chrono::milliseconds kGiveUpPoll{5};

    CVideoPlayLock() = default;
    CVideoPlayLock(const CVideoPlayLock&) = delete;
    CVideoPlayLock& operator=(const CVideoPlayLock&) = delete;

    // Takes the lock when it is free and nobody waits for it, or when it is
    // already the caller's.
    bool TryEnter();
    // Waits until the lock is had (true), or until `giveUp()` holds (false,
    // not taken); Wake() makes the waiters look at once.
    template <typename GiveUp>
    bool EnterUnless(GiveUp&& giveUp) {
        const uint32_t me = CurrentThread();
        std::unique_lock<std::mutex> lock(mutex_);
        if (holder_ == me || (holder_ == 0 && waiting_.empty())) {
            holder_ = me;
            ++depth_;
            return true;
        }
        waiting_.push_back(me);
        for (;;) {
            if (holder_ == 0 && waiting_.front() == me) {
                waiting_.pop_front();
                holder_ = me;
                ++depth_;
                return true;
            }
            if (giveUp()) {
                waiting_.erase(std::find(waiting_.begin(), waiting_.end(), me));
                // The next in line may be first now.
                released_.notify_all();
                return false;
            }
            released_.wait_for(lock, kGiveUpPoll);
        }
    }
    // One level of the caller's hold; false (nothing released) when the
    // caller does not hold the lock.
    bool Leave();
    void Wake();
    // How many threads wait for the lock.
    uint32_t Waiting();

private:
    static uint32_t CurrentThread();

    std::mutex mutex_;
    std::condition_variable released_;
    uint32_t holder_ = 0;  // thread id, 0 for none
    uint32_t depth_ = 0;
    std::deque<uint32_t> waiting_;  // in the order they asked
};
