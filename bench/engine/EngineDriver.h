// What the engine soak and the output tick benchmark share: headless preview
// targets that count what they are presented, a media producer on the Render0
// exports, the previews and bars switched on through the exports, and the
// driver of the shared manual card clock, which advances card time one frame
// period at a time once both playback rings (and the media producer) are
// ahead and the capture threads have kept up.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/cardsim/InspectionFpga.h"
#include "sdk/api/Vq8800play.h"
#include "sdk/api/Vq8800playPreview.h"
#include "tests/support/PacedCardClock.h"

namespace qn::soak {

inline constexpr uint64_t kPeriod100ns = 400000;

// A headless preview target that counts what it is presented (the preview
// thread calls it).
class CountingTarget {
public:
    CountingTarget(int32_t width, int32_t height);
    ~CountingTarget();
    CountingTarget(const CountingTarget&) = delete;
    CountingTarget& operator=(const CountingTarget&) = delete;
    QnWindow window() { return &record_; }
    uint64_t presents() const { return presents_.load(std::memory_order_relaxed); }

private:
    QnPreviewTarget record_;
    std::atomic<uint64_t> presents_{0};
};

// The three previews (output, input, media) at 1:1 after their crop and the
// bars of both streams, each in a target of its own.
struct PreviewSet {
    CountingTarget previews[3] = {{704, 568}, {704, 568}, {704, 568}};
    CountingTarget bars[2] = {{40, 600}, {40, 600}};
    // Sets the windows and switches previews, safe margins and bars on;
    // whether the operations took them.
    bool previewsOn = false;
    bool barsOn = false;
    void SwitchOn(uint32_t card);
};

// Hands media frames of a given size in on Render0, video and audio (a 1 kHz
// tone), stamped one period apart from t0, as fast as the engine lends buffers:
// `frames` of them (the default: until stopped). A painter draws picture k
// (width x 2 bytes a row); without one each picture is one colour of its own.
class MediaProducer {
public:
    using Painter = void (*)(uint64_t k, void* picture, int32_t width, int32_t height);

    MediaProducer(int32_t width, int32_t height, Painter painter = nullptr)
        : width_(width), height_(height), painter_(painter) {}
    ~MediaProducer() { Stop(); }
    void Start(int64_t t0, uint64_t frames = UINT64_MAX);
    void Stop();
    uint64_t handed() const { return handed_.load(); }
    // All `frames` handed in.
    bool finished() const { return finished_.load(); }

private:
    void Run(int64_t t0, uint64_t frames);
    int32_t width_, height_;
    Painter painter_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> handed_{0};
    std::atomic<bool> finished_{false};
};

// Advances the shared manual clock one period at a time.
class ClockDriver {
public:
    explicit ClockDriver(const MediaProducer& producer);
    // Waits (within a real-time bound) until both playback rings took a frame
    // since the last advance or are full, the producer is a few frames beyond
    // the due one (or has handed in all it had) and the capture threads have
    // read their rings down to a few frames, then advances; false when the bound ran out first.
    bool Advance() { return clock_.Step(); }
    uint64_t periods() const { return clock_.periods(); }

private:
    const MediaProducer& producer_;
    qn::test::PacedCardClock clock_;
};

// Resident memory of this process, KiB.
uint64_t ResidentKiB();

}  // namespace qn::soak
