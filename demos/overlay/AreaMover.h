// The moving of a whole overlay frame across a card's output: the picture
// frame (filled by Open File) or the text frame (the caption) moved by
// AreaStepper.h one step per published frame, on a worker thread that runs
// until the mover closes.
//
// The worker steps, sends the step's rows and calls Quarnel_CgUpdateOneFrame
// once (unchecked), round after round: the owner's answer paces it, and it
// keeps publishing the unchanged buffer while stopped. Direction, step and
// object are read at each step. One lock serialises a step and its update
// with a picture's fill and publish, so the picture frame is never read while
// it is filled and the rows of the two never mix in the overlay buffer. The
// picture's part runs on the card window's worker (WndThread.h).
//
// Close(): direction stop, the stop event set, the worker joined, both
// events closed, then one more step (a move in progress ends with a whole
// frame) and an update. A picture's publish waiting for the owner gives up
// once the close began. When the worker's latest update went unanswered (the
// owner is gone), the close sends the last step's rows but asks for no
// update, which could only wait for the kit's answer time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "demos/common/KitCalls.h"
#include "demos/overlay/AreaStepper.h"
#include "demos/overlay/WndThread.h"
#include "platform/os/Os.h"

namespace qn::demo::overlay {

enum class MoveObject : uint32_t { Picture = 0, Text = 1 };

class AreaMover {
public:
    // For `card` (opened by the window as overlay client), the event of
    // `eventName` opened and kept until the close; `textFrame` is the
    // caption's frame (720 x 576).
    AreaMover(const KitCalls& kit, uint32_t card, const std::string& eventName, CWndThread& cardWorker,
              std::vector<uint32_t> textFrame);
    ~AreaMover();
    AreaMover(const AreaMover&) = delete;
    AreaMover& operator=(const AreaMover&) = delete;

    void SetDirection(MoveDirection direction) { shared_->direction.store(direction); }
    void SetObject(MoveObject object) { shared_->object.store(object); }
    void SetStep(uint32_t step) { shared_->step.store(step); }
    MoveDirection Direction() const { return shared_->direction.load(); }
    MoveObject Object() const { return shared_->object.load(); }
    uint32_t Step() const { return shared_->step.load(); }

    // Open File's part, on the card's worker: the picture (`width` x
    // `height`, top row first) centred in the picture frame, 100 ms, then the
    // frame published. Whatever object is selected.
    void ShowPicture(std::vector<uint32_t> picture, uint32_t width, uint32_t height);

    // Ends the motion (above); again: nothing.
    void Close();

    // Whether a worker runs (it does not when the stop event could not be made).
    bool Moving() const { return thread_ != qn::os::kNullHandle; }
    // Steps the worker made.
    uint64_t Steps() const { return shared_->steps.load(); }

    static constexpr uint32_t kSettleMs = 100;

private:
    // What the worker and a picture's part on the card's worker share; the
    // frames go with the last holder (the mover, or a picture's part still
    // queued on the card's worker, which finds the close and does nothing).
    struct Shared {
        Shared(const KitCalls& k, uint32_t c, std::vector<uint32_t> text);
        const KitCalls& kit;
        uint32_t card;
        std::vector<uint32_t> pictureFrame;
        std::vector<uint32_t> textFrame;
        std::mutex lock;  // a step and its update; a fill and its publish
        // A picture's part waiting for the lock goes before the worker's next
        // round (the lock alone would let the worker take it again and again).
        std::condition_variable fillDone;
        uint32_t fillsWaiting = 0;  // guarded by fillsMutex
        std::mutex fillsMutex;
        MoveOffsets offsets;
        MoveDirection last = MoveDirection::Stop;
        std::atomic<MoveDirection> direction{MoveDirection::Stop};
        std::atomic<MoveObject> object{MoveObject::Picture};
        std::atomic<uint32_t> step{kMinMoveStep};
        std::atomic<bool> closing{false};
        std::atomic<bool> lastAnswered{true};
        std::atomic<uint64_t> steps{0};
        // One step, its rows sent (the lock held).
        void SendStep();
    };
    static uint32_t Worker(void* arg);

    std::shared_ptr<Shared> shared_;
    CWndThread& cardWorker_;
    qn::os::Handle stop_ = qn::os::kNullHandle;
    qn::os::Handle named_ = qn::os::kNullHandle;
    qn::os::Handle thread_ = qn::os::kNullHandle;
    bool closed_ = false;
};

}  // namespace qn::demo::overlay
