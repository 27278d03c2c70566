/*
 * Runs a worker that waits for the end of the on-air file and then reopens the stored path and
 * switches to it. CreateStopEvent must succeed before Start, and Stop ends the worker and closes
 * the event, so another Start needs a new event first. Run works on its own copies of the two
 * handles; the path, sub-picture switch and round count pass between threads under mutex_.
 */
#include "demos/playout/SwitchThread.h"

namespace qn::demo::playout {

SwitchThread::SwitchThread(const KitCalls& kit, uint32_t card) : kit_(kit), card_(card) {}

SwitchThread::~SwitchThread() { Stop(); }

bool SwitchThread::CreateStopEvent() {
    if (stop_ == qn::os::kNullHandle) stop_ = qn::os::CreateEvent(nullptr, true, false);
    return stop_ != qn::os::kNullHandle;
}

bool SwitchThread::Start(qn::os::Handle endOfFile) {
    // A thread whose loop has ended still counts as joinable until Stop joins it.
    if (stop_ == qn::os::kNullHandle || thread_.joinable()) return false;
    endOfFile_ = endOfFile;
    thread_ = std::thread([this, stop = stop_, endOfFile] { Run(stop, endOfFile); });
    return true;
}

void SwitchThread::Stop() {
    if (stop_ == qn::os::kNullHandle) return;
    qn::os::SetEvent(stop_);
    if (endOfFile_ != qn::os::kNullHandle) qn::os::SetEvent(endOfFile_);
    // Joined before the handle is closed, because Run still waits on it.
    if (thread_.joinable()) thread_.join();
    qn::os::CloseHandle(stop_);
    stop_ = qn::os::kNullHandle;
    endOfFile_ = qn::os::kNullHandle;
}

void SwitchThread::SetPath(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = path;
}

std::wstring SwitchThread::Path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

void SwitchThread::SetDvdSubPicture(uint32_t on) {
    std::lock_guard<std::mutex> lock(mutex_);
    dvdSubPicture_ = on;
}

uint32_t SwitchThread::DvdSubPicture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dvdSubPicture_;
}

uint64_t SwitchThread::Rounds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rounds_;
}

void SwitchThread::Run(qn::os::Handle stop, qn::os::Handle endOfFile) {
    while (qn::os::WaitForSingleObject(stop, 0) == qn::os::WaitResult::Timeout) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++rounds_;
        }
        // The stop event is waited on beside the end-of-file event, so that a
        // wait that cannot be made (no end-of-file event) does not go round
        // the loop at once but waits for the stop alone.
        const qn::os::Handle both[2] = {endOfFile, stop};
        const qn::os::WaitOutcome woken = qn::os::WaitForMultipleObjects(both, 2, false, qn::os::kInfinite);
        if (woken.result == qn::os::WaitResult::Failed) {
            qn::os::WaitForSingleObject(stop, qn::os::kInfinite);
            break;
        }
        if (woken.result != qn::os::WaitResult::Signaled || woken.index != 0) continue;
        // Stop signals the end-of-file event as well, so this wake may mean stop; without the
        // second look the file would be opened again during shutdown.
        if (qn::os::WaitForSingleObject(stop, 0) != qn::os::WaitResult::Timeout) break;
        uint32_t dvdSubPicture = 0;
        // Copied under the lock and used after it, so SetPath in the window's thread does not wait
        // for the kit to open a file.
        std::wstring path;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dvdSubPicture = dvdSubPicture_;
            path = path_;
        }
        kit_.Quarnel_MediaSetDVDSubEnable(dvdSubPicture, card_);
        kit_.Quarnel_MediaNextOpen(path.c_str(), card_);
        kit_.Quarnel_MediaSwitch(card_);
    }
}

}  // namespace qn::demo::playout
