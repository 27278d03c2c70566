// The worker thread of one card window: it runs the card's kit calls and
// its writes into the overlay buffer one after another, in the order the
// window asks for them, so that a publish waiting for the owner stalls
// neither the window nor the other cards' windows.
//
// Close() ends it: queued work is dropped, a publish waiting for the owner
// gives up, the card is closed and the thread joined. The overlay buffer is
// the card's shared section, so no write into it is under way when the card
// closes (writes check the close first, under one lock).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "demos/common/KitCalls.h"

namespace qn::demo::overlay {

class CWndThread {
public:
    // Starts the thread for `card`, opened by the caller as overlay client.
    CWndThread(const KitCalls& kit, uint32_t card);
    ~CWndThread();
    CWndThread(const CWndThread&) = delete;
    CWndThread& operator=(const CWndThread&) = delete;

    // ---- work, run in order
    // Publishes a 720 x 576 frame (demos/common/OverlayPublish.h).
    void Publish(std::vector<uint32_t> frame);
    // Clears the overlay (Quarnel_CgClearScreen).
    void Clear();
    // Places the picture (`width` x `height`, top row first) centred in the
    // work frame, copies the frame into the overlay buffer and publishes it
    // (the update only: the rows are in the buffer already).
    void ShowPicture(std::vector<uint32_t> picture, uint32_t width, uint32_t height);
    // Clears the work frame and copies it into the overlay buffer 1000 times;
    // `done` then gets the milliseconds it took (from the worker's thread).
    void SpeedTest(std::function<void(uint32_t milliseconds)> done);

    // Runs `work` in its turn (dropped when the worker is closing).
    void Run(std::function<void()> work) { Post(std::move(work)); }

    // Ends the worker and closes the card; again: nothing.
    void Close();

    uint32_t Card() const { return card_; }
    // Frames the owner took (published frames and pictures); pieces of work finished.
    uint64_t Published() const;
    uint64_t Finished() const;
    bool Closed() const;

    static constexpr uint32_t kSpeedTestFrames = 1000;

private:
    using Work = std::function<void()>;
    void Post(Work work);
    void Run();
    bool Stopping() const;
    // Copies the work frame into the overlay buffer `times` times; the
    // copies made (fewer once stopped, none without a buffer).
    uint32_t CopyWorkFrame(uint32_t times);

    const KitCalls& kit_;
    const uint32_t card_;
    // The work frame: 720 x 576 pixels, 8-byte aligned (as every allocation of new).
    std::vector<uint32_t> workFrame_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> queue_;
    bool stopping_ = false;
    bool closed_ = false;
    uint64_t published_ = 0;
    uint64_t finished_ = 0;
    std::mutex bufferWrites_;  // held over each write into the overlay buffer
    std::mutex closing_;       // one close at a time
    std::thread thread_;
};

}  // namespace qn::demo::overlay
