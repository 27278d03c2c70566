/*
 * Plays the card side for a renderer that may run on another thread. All lends share one buffer,
 * which is refilled each time, so a hand-over must copy its bytes before the next lend overwrites
 * them. One mutex guards the script's state, and one condition variable wakes both a held lend and
 * a test waiting for a count.
 */
#include "tests/filters/FrameScript.h"

#include <chrono>
#include <cstring>

namespace qn::filters::test {

FrameScript::FrameScript() : frame_(new uint8_t[QN_VIDEO_FRAME_CAPACITY]) {}

uint32_t FrameScript::GetVideoFrameBuffer(ExchangePath, MediaFrame* out, uint32_t) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++lends_;
    // Withheld lends come before held ones: they answer at once even while Hold is on.
    if (withheld_ > 0) {
        --withheld_;
        changed_.notify_all();
        return 0;
    }
    if (held_) {
        ++waiting_;
        changed_.notify_all();
        // The wait gives up the mutex, so Release can get in. A timeout answers 0 and leaves `out`
        // untouched.
        const bool released = changed_.wait_for(lock, std::chrono::milliseconds(holdMs_), [&] { return !held_; });
        --waiting_;
        if (!released) {
            return 0;
        }
    }
    std::memset(frame_.get(), kFrameCanary, QN_VIDEO_FRAME_CAPACITY);
    *out = MediaFrame{};
    out->data = frame_.get();
    out->size = 829440;
    return 1;
}

uint32_t FrameScript::RenderOneVideoFrame(ExchangePath path, MediaFrame frame, uint32_t card) {
    std::function<void(const MediaFrame&)> note;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        HandOver h{path, card, frame, {}};
        const auto* data = static_cast<const uint8_t*>(frame.data);
        // A negative size counts as 0; cast directly it would become a huge std::size_t.
        const std::size_t picture =
            std::size_t(std::max(frame.sourceWidth, 0)) * 2 * std::size_t(std::max(frame.sourceHeight, 0));
        // Otherwise the hand-over is still recorded, with empty bytes.
        if (data != nullptr && picture + 64 <= QN_VIDEO_FRAME_CAPACITY) {
            h.bytes.assign(data, data + picture + 64);
        }
        handOvers_.push_back(std::move(h));
        note = note_;
    }
    // Called from a copy and without the lock, so the note may itself use Count or HandOvers
    // without a deadlock.
    if (note) {
        note(frame);
    }
    changed_.notify_all();
    return 1;
}

void FrameScript::Withhold(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    withheld_ = count;
}

void FrameScript::Hold(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
    holdMs_ = ms;
}

void FrameScript::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

void FrameScript::OnHandOver(std::function<void(const MediaFrame&)> note) {
    std::lock_guard<std::mutex> lock(mutex_);
    note_ = std::move(note);
}

std::vector<HandOver> FrameScript::HandOvers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return handOvers_;
}

std::size_t FrameScript::Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return handOvers_.size();
}

int FrameScript::Lends() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lends_;
}

bool FrameScript::WaitFor(std::size_t count, int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return handOvers_.size() >= count; });
}

bool FrameScript::WaitForHeldLend(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return waiting_ > 0; });
}

}  // namespace qn::filters::test
