/*
 * Supplies the process's current time and a bounded sleep until a given time. The monotonic source
 * sleeps in real time, while the manual one blocks on a condition variable until Set or Advance
 * moves its reading. GetTimeSource picks the source on each call, and its acquire loads pair with
 * the setters' release stores, so a source is seen fully built.
 */
#include "platform/cardsim/CardClock.h"

#include <atomic>
#include <chrono>

#include "platform/os/Os.h"

namespace qn::cardsim {

uint64_t MonotonicTimeSource::Now100ns() { return os::MonotonicTime100ns(); }

bool MonotonicTimeSource::SleepUntil(uint64_t target, uint32_t maxRealMs) {
    const uint64_t now = Now100ns();
    if (now >= target) {
        return true;
    }
    // Rounds up to whole milliseconds: 25000 units give 34999 / 10000 = 3 ms.
    const uint64_t wantMs = (target - now + 9999) / 10000;
    if (wantMs > maxRealMs) {
        os::Sleep(maxRealMs);
        return Now100ns() >= target;
    }
    os::Sleep(static_cast<uint32_t>(wantMs));
    // Sleep rounds to whole milliseconds; finish the last fraction by yielding.
    while (Now100ns() < target) {
        os::Sleep(0);
    }
    return true;
}

ManualTimeSource::ManualTimeSource() : now_(os::MonotonicTime100ns()) {}
ManualTimeSource::ManualTimeSource(uint64_t start100ns) : now_(start100ns) {}

uint64_t ManualTimeSource::Now100ns() {
    std::lock_guard<std::mutex> g(lock_);
    return now_;
}

bool ManualTimeSource::SleepUntil(uint64_t target, uint32_t maxRealMs) {
    std::unique_lock<std::mutex> g(lock_);
    // The reading is tested before blocking, so a target already reached returns at once;
    // maxRealMs counts real time even though this clock stands still.
    return moved_.wait_for(g, std::chrono::milliseconds(maxRealMs), [&] { return now_ >= target; });
}

void ManualTimeSource::Set(uint64_t now100ns) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (now100ns > now_) {
            now_ = now100ns;
        }
    }
    moved_.notify_all();
}

void ManualTimeSource::Advance(uint64_t delta100ns) {
    {
        std::lock_guard<std::mutex> g(lock_);
        now_ += delta100ns;
    }
    moved_.notify_all();
}

namespace {
MonotonicTimeSource g_monotonic;
std::atomic<TimeSource*> g_source{nullptr};
std::atomic<TimeSource*> g_registrySource{nullptr};
}  // namespace

TimeSource& GetTimeSource() {
    TimeSource* s = g_source.load(std::memory_order_acquire);
    if (s != nullptr) return *s;
    s = g_registrySource.load(std::memory_order_acquire);
    return s != nullptr ? *s : g_monotonic;
}

void SetTimeSource(TimeSource* source) { g_source.store(source, std::memory_order_release); }

void detail::SetRegistryTimeSource(TimeSource* source) { g_registrySource.store(source, std::memory_order_release); }

}  // namespace qn::cardsim
