/*
 * Runs the worker loop that moves an overlay frame, and lets pictures be filled in between its
 * steps. Both sides work on one Shared block: its lock covers the frames, the offsets and the
 * calls to the card, while fillsMutex covers only the count of waiting pictures. The setters store
 * atomics that the next step picks up. Close raises the closing flag, joins the worker and then
 * sends the last step itself, so the two never step at the same time.
 */
#include "demos/overlay/AreaMover.h"

#include <utility>

#include "demos/common/OverlayPublish.h"
#include "demos/common/PicturePlacement.h"

namespace qn::demo::overlay {

AreaMover::AreaMover(const KitCalls& kit, uint32_t card, const std::string& eventName, CWndThread& cardWorker,
                     std::vector<uint32_t> textFrame)
    : shared_(std::make_shared<Shared>(kit, card, std::move(textFrame))), cardWorker_(cardWorker) {
    stop_ = qn::os::CreateEvent(nullptr, true, false);
    // Without a stop event no thread starts, as nothing could end its loop; ShowPicture and Close
    // still work.
    if (stop_ == qn::os::kNullHandle) return;
    // The window's event is opened and kept while the dialog is open; its absence is not checked.
    named_ = qn::os::OpenEvent(eventName.c_str());
    thread_ = qn::os::CreateThread(&AreaMover::Worker, this);
}

AreaMover::~AreaMover() { Close(); }

AreaMover::Shared::Shared(const KitCalls& k, uint32_t c, std::vector<uint32_t> text)
    : kit(k), card(c), pictureFrame(kOverlayPixels, 0u), textFrame(std::move(text)) {
    // MoveStep reads a whole frame, so a short text frame is filled up with 0 and a longer one is
    // cut.
    textFrame.resize(kOverlayPixels, 0u);
}

void AreaMover::Shared::SendStep() {
    // Both objects share the same offsets, so a change of object goes on from the current shift.
    const std::vector<uint32_t>& frame = object.load() == MoveObject::Text ? textFrame : pictureFrame;
    StepResult result = MoveStep(frame.data(), offsets, direction.load(), last, step.load());
    offsets = result.offsets;
    last = result.last;
    for (std::size_t i = 0; i < result.sent.rows.size(); ++i) {
        kit.Quarnel_CgSetRectangle(0, result.sent.rows[i], kOverlayWidth, 1, result.sent.Row(i), card);
    }
}

uint32_t AreaMover::Worker(void* arg) {
    auto* self = static_cast<AreaMover*>(arg);
    Shared& shared = *self->shared_;
    while (qn::os::WaitForSingleObject(self->stop_, 0) != qn::os::WaitResult::Signaled) {
        {
            // Released before the main lock is taken: ShowPicture takes fillsMutex while it holds
            // that lock, so holding both here in the other order could deadlock.
            std::unique_lock<std::mutex> fills(shared.fillsMutex);
            shared.fillDone.wait(fills, [&shared] { return shared.fillsWaiting == 0 || shared.closing.load(); });
        }
        std::lock_guard<std::mutex> lock(shared.lock);
        // A close that began while this round waited for the lock: its own step follows.
        if (shared.closing.load()) break;
        shared.SendStep();
        shared.lastAnswered.store(shared.kit.Quarnel_CgUpdateOneFrame(shared.card) != 0);
        shared.steps.fetch_add(1);
    }
    return 0;
}

void AreaMover::ShowPicture(std::vector<uint32_t> picture, uint32_t width, uint32_t height) {
    if (picture.size() < std::size_t{width} * height) return;
    // The queued part holds its own reference and not the mover, which may be gone by the time it
    // runs.
    std::shared_ptr<Shared> shared = shared_;
    cardWorker_.Run([shared, picture = std::move(picture), width, height] {
        {
            std::lock_guard<std::mutex> fills(shared->fillsMutex);
            // Counted before waiting for the lock, so the worker stays out of its next round;
            // counted down once the lock is held, when the lock itself keeps the worker out.
            ++shared->fillsWaiting;
        }
        std::unique_lock<std::mutex> lock(shared->lock);
        {
            std::lock_guard<std::mutex> fills(shared->fillsMutex);
            --shared->fillsWaiting;
        }
        shared->fillDone.notify_all();
        if (shared->closing.load()) return;
        PlaceCentred(picture.data(), width, height, shared->pictureFrame.data(), kOverlayWidth, kOverlayHeight);
        qn::os::Sleep(kSettleMs);
        PublishOverlayFrame(shared->kit, shared->pictureFrame.data(), shared->card,
                            [&shared] { return shared->closing.load(); });
    });
}

void AreaMover::Close() {
    if (closed_) return;
    closed_ = true;
    {
        std::lock_guard<std::mutex> fills(shared_->fillsMutex);
        // Set under fillsMutex so that the change cannot fall between the worker's test of its
        // condition and its sleep, where the notification would be lost.
        shared_->closing.store(true);
    }
    shared_->fillDone.notify_all();
    if (stop_ != qn::os::kNullHandle) qn::os::SetEvent(stop_);
    if (thread_ != qn::os::kNullHandle) {
        // The worker uses the stop event and this object until it returns, so the join comes
        // before the handles are closed.
        qn::os::WaitForSingleObject(thread_, qn::os::kInfinite);
        qn::os::CloseHandle(thread_);
        thread_ = qn::os::kNullHandle;
    }
    if (stop_ != qn::os::kNullHandle) qn::os::CloseHandle(stop_);
    if (named_ != qn::os::kNullHandle) qn::os::CloseHandle(named_);
    stop_ = named_ = qn::os::kNullHandle;
    {
        // The stop's step, from this thread: set only once the worker has
        // ended, so that no round of its own sends it.
        std::lock_guard<std::mutex> lock(shared_->lock);
        shared_->direction.store(MoveDirection::Stop);
        // After a move this sends all 576 rows; when the last step was already a stop it sends
        // none.
        shared_->SendStep();
        if (shared_->lastAnswered.load()) shared_->kit.Quarnel_CgUpdateOneFrame(shared_->card);
    }
}

}  // namespace qn::demo::overlay
