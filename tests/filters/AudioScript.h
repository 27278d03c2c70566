// A scripted renderer exchange for the audio renderer's tests: it lends
// audio frames from its own memory (each filled with a canary first), writes
// down every hand-over with its 1,920 pairs (or shows each to a watcher, for
// streams too long to keep), and can withhold frames (as a full queue would)
// or hold every lend for a while (as the SDK's wait does).
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "filters/audiorenderer/AudioFraming.h"
#include "tests/filters/ScriptedExchange.h"

namespace qn::filters::test {

struct AudioHandOver {
    ExchangePath path;
    MediaFrame record;
    std::vector<int16_t> pairs;  // left, right
};

class AudioScript final : public ExchangeScript {
public:
    uint32_t GetAudioFrameBuffer(ExchangePath, MediaFrame* out, uint32_t) override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++lends_;
        if (holdMs_ > 0) {
            // As the SDK's wait for a free frame that does not come.
            const int ms = holdMs_;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return 0;
        }
        if (withheld_ > 0) {
            --withheld_;
            return 0;
        }
        std::memset(frame_, 0xEE, sizeof frame_);
        *out = MediaFrame{};
        out->data = frame_;
        out->size = sizeof frame_;
        return 1;
    }
    uint32_t RenderOneAudioFrame(ExchangePath path, MediaFrame frame, uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto* p = static_cast<const int16_t*>(frame.data);
        if (watcher_) {
            watcher_(frame, p);
            return 1;
        }
        handOvers_.push_back({path, frame, std::vector<int16_t>(p, p + 2 * kPairsPerFrame)});
        return 1;
    }
    // Each hand-over goes to `watcher` (the record and its 1,920 pairs) instead of being kept.
    void Watch(std::function<void(const MediaFrame&, const int16_t*)> watcher) {
        std::lock_guard<std::mutex> lock(mutex_);
        watcher_ = std::move(watcher);
    }
    // Every lend waits `ms` and gives no frame.
    void Hold(int ms) {
        std::lock_guard<std::mutex> lock(mutex_);
        holdMs_ = ms;
    }
    int Lends() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lends_;
    }
    void Withhold(int count) {
        std::lock_guard<std::mutex> lock(mutex_);
        withheld_ = count;
    }
    std::vector<AudioHandOver> HandOvers() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handOvers_;
    }

private:
    std::mutex mutex_;
    uint8_t frame_[8192];
    int withheld_ = 0;
    int holdMs_ = 0;
    int lends_ = 0;
    std::function<void(const MediaFrame&, const int16_t*)> watcher_;
    std::vector<AudioHandOver> handOvers_;
};

}  // namespace qn::filters::test
