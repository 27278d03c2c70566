// The playout view's switch thread: each time the on-air file ends (the kit
// signals the view's end-of-file event), it opens the last chosen file again
// as the cued file and puts it on air, so one file chosen once plays in a
// loop. It touches no window; the chosen path and the DVD sub-picture switch
// it reads are shared with the window under one lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "demos/common/KitCalls.h"
#include "platform/os/Os.h"

namespace qn::demo::playout {

class SwitchThread {
public:
    SwitchThread(const KitCalls& kit, uint32_t card);
    // Stops the thread if it still runs.
    ~SwitchThread();
    SwitchThread(const SwitchThread&) = delete;
    SwitchThread& operator=(const SwitchThread&) = delete;

    // Makes the stop event (manual reset, not signalled, unnamed); false when
    // it cannot be made.
    bool CreateStopEvent();
    // Starts the thread on the end-of-file event the kit handed out (it may be
    // the null handle when the kit refused one: the thread then only waits to
    // be stopped). False without a stop event or when the thread runs already.
    bool Start(qn::os::Handle endOfFile);
    bool Running() const { return thread_.joinable(); }

    // Signals the stop event and then the end-of-file event (which wakes the
    // thread), waits for the thread to end, and closes the stop event.
    void Stop();

    // ---- shared with the window
    void SetPath(const std::wstring& path);
    std::wstring Path() const;
    void SetDvdSubPicture(uint32_t on);
    uint32_t DvdSubPicture() const;

    // How many times the thread went round its loop (for tests: a failed wait
    // must not spin).
    uint64_t Rounds() const;

private:
    void Run(qn::os::Handle stop, qn::os::Handle endOfFile);

    const KitCalls& kit_;
    const uint32_t card_;
    qn::os::Handle stop_ = qn::os::kNullHandle;
    qn::os::Handle endOfFile_ = qn::os::kNullHandle;
    std::thread thread_;
    mutable std::mutex mutex_;  // path_, dvdSubPicture_, rounds_
    std::wstring path_;
    uint32_t dvdSubPicture_ = 1;
    uint64_t rounds_ = 0;
};

}  // namespace qn::demo::playout
