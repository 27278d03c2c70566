/*
 * Runs one card's jobs on a single thread through a queue of closures. The public calls wrap their
 * job and return; Post queues it and wakes Run, which takes it out under mutex_ but executes it
 * unlocked, so that callers can still post and read counters while a kit call waits. The work
 * frame is touched by jobs alone and so needs no lock. Close raises stopping_, which ends the loop
 * and which long jobs poll.
 */
#include "demos/overlay/WndThread.h"

#include <cstring>
#include <utility>

#include "demos/common/OverlayPublish.h"
#include "demos/common/PicturePlacement.h"
#include "platform/os/Os.h"

namespace qn::demo::overlay {

static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 8, "the work frame is 8-byte aligned");

// Members are initialised in the order of their declaration, and thread_ is declared last: the
// mutex, queue and work frame exist before Run starts using them.
CWndThread::CWndThread(const KitCalls& kit, uint32_t card)
    : kit_(kit), card_(card), workFrame_(kOverlayPixels, 0u), thread_([this] { Run(); }) {}

CWndThread::~CWndThread() { Close(); }

void CWndThread::Post(Work work) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

bool CWndThread::Stopping() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void CWndThread::Run() {
    for (;;) {
        // Declared inside the loop, so a job's captured frame (about 1.6 MB) is freed before the
        // next wait.
        Work work;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The stop goes before queued work: jobs still waiting are not run.
            if (stopping_) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
    }
}

void CWndThread::Publish(std::vector<uint32_t> frame) {
    // Only the pointer goes to the publish call, so a short frame is filled with zeros up to 720 x
    // 576 = 414720 pixels.
    if (frame.size() < kOverlayPixels) frame.resize(kOverlayPixels, 0u);
    Post([this, frame = std::move(frame)] {
        // Stopping locks mutex_ itself, and the mutex is not recursive; the count therefore takes
        // the lock only after the call has returned.
        if (PublishOverlayFrame(kit_, frame.data(), card_, [this] { return Stopping(); })) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++published_;
        }
    });
}

void CWndThread::Clear() {
    Post([this] { kit_.Quarnel_CgClearScreen(card_); });
}

uint32_t CWndThread::CopyWorkFrame(uint32_t times) {
    void* buffer = nullptr;
    kit_.Quarnel_CgGetBufferAddress(&buffer, card_);
    if (buffer == nullptr) return 0;
    for (uint32_t i = 0; i < times; ++i) {
        // Taken anew for each copy, so that Close can get in between two of the 1000 copies of a
        // speed test.
        std::lock_guard<std::mutex> lock(bufferWrites_);
        if (Stopping()) return i;
        std::memcpy(buffer, workFrame_.data(), kOverlayFrameBytes);
    }
    return times;
}

void CWndThread::ShowPicture(std::vector<uint32_t> picture, uint32_t width, uint32_t height) {
    // The product is formed in std::size_t, so that large sizes do not wrap at 32 bits. A picture
    // with too few pixels is dropped.
    if (picture.size() < std::size_t{width} * height) return;
    Post([this, picture = std::move(picture), width, height] {
        PlaceCentred(picture.data(), width, height, workFrame_.data(), kOverlayWidth, kOverlayHeight);
        // On air at once, as every other drawing of the window: a picture
        // left in the buffer would wait for some later command's update.
        if (CopyWorkFrame(1) != 1) return;
        if (UpdateUntilTaken(kit_, card_, [this] { return Stopping(); })) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++published_;
        }
    });
}

void CWndThread::SpeedTest(std::function<void(uint32_t milliseconds)> done) {
    Post([this, done = std::move(done)] {
        std::fill(workFrame_.begin(), workFrame_.end(), 0u);
        const uint32_t start = qn::os::TimeGetTime();
        CopyWorkFrame(kSpeedTestFrames);
        // After a stop fewer copies may have been made, so the time would mean nothing and `done`
        // is not called.
        if (Stopping()) return;
        // The unsigned difference survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 gives 32
        // ms.
        const uint32_t elapsed = qn::os::TimeGetTime() - start;
        if (done) done(elapsed);
    });
}

void CWndThread::Close() {
    // Held to the end, so a second caller waits for the first to finish and then leaves at
    // closed_.
    std::lock_guard<std::mutex> once(closing_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return;
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    {
        // A write into the overlay buffer under way ends first; later ones see the stop.
        std::lock_guard<std::mutex> writes(bufferWrites_);
    }
    // Closing the card ends an update that waits for the owner's answer.
    kit_.Quarnel_CloseCard(card_);
    // mutex_ must be free here, as the running job still needs it to see the stop and to count
    // itself. The worker cannot call Close from a job, since a thread cannot join itself.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

uint64_t CWndThread::Published() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return published_;
}

uint64_t CWndThread::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

bool CWndThread::Closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

}  // namespace qn::demo::overlay
