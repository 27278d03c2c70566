/*
 * Loads the engine through its exported calls: one thread hands in pictures and a tone, while the
 * caller steps card time. The two sides meet in MediaProducer's atomic count and finished flag,
 * which ClockDriver's condition reads; the producer must therefore outlive the driver that refers
 * to it.
 */
#include "bench/engine/EngineDriver.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/cardsim/SharedClock.h"
#include "platform/display/Display.h"
#include "platform/os/Os.h"
#include "sdk/base/MemOps.h"

namespace qn::soak {
namespace {

using namespace qn::cardsim;
using Clock = std::chrono::steady_clock;
constexpr uint32_t kAudioPairs = 1920;
constexpr int kRingWaitMs = 2000;         // real bound of one wait for the rings
constexpr uint64_t kMediaLeadFrames = 4;  // the producer's frames beyond the due one
// Captured frames the capture threads may leave unread when the clock moves:
// card time runs many times faster than real time here, and a capture ring
// that overflows in a few real milliseconds would only show that.
constexpr uint32_t kCaptureBacklog = 4;

}  // namespace

CountingTarget::CountingTarget(int32_t width, int32_t height) {
    QnPreviewTargetInit(&record_);
    record_.clientWidth = width;
    record_.clientHeight = height;
    record_.user = this;
    // A lambda without captures converts to the plain function pointer, so the object comes back
    // through `user`. The count orders no other data, hence relaxed.
    record_.present = [](void* user, const void*, int32_t, int32_t, int32_t) {
        static_cast<CountingTarget*>(user)->presents_.fetch_add(1, std::memory_order_relaxed);
    };
}

// window() gave out the record's address, so it is withdrawn before the memory goes.
CountingTarget::~CountingTarget() { qn::display::ForgetTarget(&record_); }

void PreviewSet::SwitchOn(uint32_t card) {
    bool on = true;
    for (uint32_t i = 0; i < 3; ++i) {
        // The call stands left of `&& on` so that it is made even after an earlier refusal.
        on = Quarnel_VideoPreviewWindowSet(i, previews[i].window(), 0, 0, 704, 568, card) == 1 && on;
        on = Quarnel_EnableVideoPreviewWindow(i, card) == 1 && on;
    }
    previewsOn = Quarnel_EnableShowSafeMargins(card) == 1 && on;
    barsOn = Quarnel_MediaSetVolumnShowBarMode(1, 1, bars[0].window(), card) == 1 &&
             Quarnel_CapturedStreamSetVolumnShowBarMode(1, 1, bars[1].window(), card) == 1;
}

// Stop() comes between two starts: assigning over a thread that is still joinable ends the
// process.
void MediaProducer::Start(int64_t t0, uint64_t frames) {
    stop_ = false;
    finished_ = false;
    thread_ = std::thread([this, t0, frames] { Run(t0, frames); });
}

void MediaProducer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void MediaProducer::Run(int64_t t0, uint64_t frames) {
    const auto words = static_cast<uint32_t>(width_ * height_ / 2);
    for (uint64_t k = 0; !stop_.load(); ++k) {
        if (k == frames) {
            finished_ = true;
            return;
        }
        const int64_t t = t0 + static_cast<int64_t>(k * kPeriod100ns);
        MediaFrame v{};
        while (Quarnel_Render0GetVideoFrameBuffer(&v, 0) == 0) {
            if (stop_.load()) return;
            qn::os::Sleep(1);
        }
        if (painter_ != nullptr) {
            painter_(k, v.data, width_, height_);
        } else {
            // The word is two pixels, Y U Y V from the low byte. Picture 0 has y = 40 and gives
            // 0xA0326028; y + 10 reaches 229 at most and stays within its byte.
            const uint32_t y = 40 + static_cast<uint32_t>(k % 180);
            CMemOps::Fill128(static_cast<uint32_t*>(v.data), y | 0x6000u | (y + 10) << 16 | 0xA0000000u, words);
        }
        v.time = t;
        v.rebase = k == 0 ? 1 : 0;
        v.sourceWidth = width_;
        v.sourceHeight = height_;
        Quarnel_Render0RenderOneVideoFrame(v, 0);
        MediaFrame a{};
        while (Quarnel_Render0GetAudioFrameBuffer(&a, 0) == 0) {
            if (stop_.load()) return;
            qn::os::Sleep(1);
        }
        auto* samples = static_cast<int16_t*>(a.data);
        for (uint32_t i = 0; i < kAudioPairs; ++i) {
            // The phase follows the running sample number, so the tone joins up between frames:
            // 1920 samples at 48 kHz hold 40 whole cycles.
            const double phase = 6.283185307179586 * 1000.0 * static_cast<double>(k * kAudioPairs + i) / 48000.0;
            const auto s = static_cast<int16_t>(8000.0 * std::sin(phase));
            samples[2 * i] = s;
            samples[2 * i + 1] = s;
        }
        a.time = t;
        a.rebase = k == 0 ? 1 : 0;
        a.volume = 255;
        a.channelMode = 3;
        Quarnel_Render0RenderOneAudioFrame(a, 0);
        // Counted only once both the picture and its sound are handed in.
        handed_.fetch_add(1);
    }
}

// The condition captures `this` and reads clock_ itself, so the driver has to stay at its address.
ClockDriver::ClockDriver(const MediaProducer& producer)
    : producer_(producer),
      clock_(qn::test::PacedCardClock::Settings{
          0, [](uint64_t delta) { AdvanceSharedClock(delta); },
          [this] { return producer_.finished() || producer_.handed() + kMediaLeadFrames >= clock_.periods(); },
          kCaptureBacklog, kRingWaitMs}) {}

// The second field of statm is in pages: 2,560 pages of 4,096 bytes give 10,240 KiB. An unreadable
// file gives 0.
uint64_t ResidentKiB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    unsigned long long size = 0, resident = 0;
    const int n = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024 : 0;
}

}  // namespace qn::soak
