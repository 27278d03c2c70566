// A histogram of how long each output tick worked (pacing and ring-room waits
// left out), kept by the output threads and read by tests and benchmarks while
// the threads run.
//
// Bins are microseconds: one bin per microsecond up to 1 ms, then one per
// 16 us up to 64.008 ms (far beyond the 40 ms frame period), then one bin for
// everything longer. The thread that ticks is the only writer; readers take a
// snapshot of relaxed atomic counts, so a reading taken during a tick may miss
// that tick, never tear a count.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class CTickHistogram {
public:
    static constexpr uint32_t kFineBins = 1000;  // 0 .. 999 us
    static constexpr uint32_t kCoarseStepUs = 16;
    static constexpr uint32_t kCoarseBins = 3938;  // 1 ms .. 64.008 ms
    static constexpr uint32_t kBins = kFineBins + kCoarseBins + 1;

    struct Snapshot {
        std::array<uint64_t, kBins> counts{};
        uint64_t total = 0;
        uint64_t maxNs = 0;
        // The tick length (ns, a bin's upper edge) that a fraction q of the
        // ticks did not exceed; 0 without ticks.
        uint64_t QuantileNs(double q) const;
    };

    void Record(uint64_t ns);
    Snapshot Take() const;
    void Reset();

    // The bin of a tick length and the upper edge of a bin, ns.
    static uint32_t BinOf(uint64_t ns);
    static uint64_t UpperEdgeNs(uint32_t bin);

private:
    std::array<std::atomic<uint64_t>, kBins> counts_{};
    std::atomic<uint64_t> maxNs_{0};
};

// Measures one tick's work: the time from Start to Stop, less every span
// between Pause and Resume (the waits).
class CTickStopwatch {
public:
    void Start();
    void Pause();
    void Resume();
    // Records the work into `h` (nothing when Start was not called).
    void Stop(CTickHistogram& h);

private:
    uint64_t startNs_ = 0;
    uint64_t pausedAtNs_ = 0;
    uint64_t waitedNs_ = 0;
    bool running_ = false;
};
