/*
 * Times one output tick with a stopwatch, subtracts the paused spans and counts the remaining work
 * in a histogram of relaxed atomics. Readers copy the counts into a snapshot and compute quantiles
 * on that copy, so the ticking thread takes no lock.
 */
#include "sdk/engine/TickHistogram.h"

#include <chrono>

namespace {

uint64_t NowNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

// Fractions round down: 1,050,000 ns is 1050 us, coarse step 50 / 16 = 3, so bin 1003, whose upper
// edge is 1,064,000 ns. From 64,008 us on, the last bin takes it.
uint32_t CTickHistogram::BinOf(uint64_t ns) {
    const uint64_t us = ns / 1000;
    if (us < kFineBins) return static_cast<uint32_t>(us);
    const uint64_t coarse = (us - kFineBins) / kCoarseStepUs;
    return coarse < kCoarseBins ? kFineBins + static_cast<uint32_t>(coarse) : kBins - 1;
}

uint64_t CTickHistogram::UpperEdgeNs(uint32_t bin) {
    if (bin < kFineBins) return (static_cast<uint64_t>(bin) + 1) * 1000;
    if (bin < kBins - 1) return (kFineBins + (static_cast<uint64_t>(bin - kFineBins) + 1) * kCoarseStepUs) * 1000;
    return UINT64_MAX;
}

void CTickHistogram::Record(uint64_t ns) {
    counts_[BinOf(ns)].fetch_add(1, std::memory_order_relaxed);
    uint64_t seen = maxNs_.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once the stored maximum is at least ns.
    while (ns > seen && !maxNs_.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
    }
}

CTickHistogram::Snapshot CTickHistogram::Take() const {
    Snapshot s;
    for (uint32_t i = 0; i < kBins; ++i) {
        s.counts[i] = counts_[i].load(std::memory_order_relaxed);
        // Summed from the copied counts, so total matches them even while ticks are being
        // recorded.
        s.total += s.counts[i];
    }
    s.maxNs = maxNs_.load(std::memory_order_relaxed);
    return s;
}

void CTickHistogram::Reset() {
    for (auto& c : counts_) c.store(0, std::memory_order_relaxed);
    maxNs_.store(0, std::memory_order_relaxed);
}

uint64_t CTickHistogram::Snapshot::QuantileNs(double q) const {
    if (total == 0) return 0;
    // The smallest bin whose running count reaches q of the ticks.
    const double want = q * static_cast<double>(total);
    uint64_t running = 0;
    for (uint32_t i = 0; i < kBins; ++i) {
        running += counts[i];
        // Skipping empty bins makes q = 0 give the first occupied bin.
        if (counts[i] != 0 && static_cast<double>(running) >= want) {
            const uint64_t edge = UpperEdgeNs(i);
            // The cap also replaces the last bin's UINT64_MAX edge with the longest tick.
            return edge < maxNs ? edge : maxNs;
        }
    }
    return maxNs;
}

void CTickStopwatch::Start() {
    startNs_ = NowNs();
    waitedNs_ = 0;
    pausedAtNs_ = 0;
    running_ = true;
}

void CTickStopwatch::Pause() { pausedAtNs_ = NowNs(); }

void CTickStopwatch::Resume() {
    if (pausedAtNs_ != 0) waitedNs_ += NowNs() - pausedAtNs_;
    pausedAtNs_ = 0;
}

void CTickStopwatch::Stop(CTickHistogram& h) {
    if (!running_) return;
    running_ = false;
    // Closes a pause still open, so that wait is not counted as work.
    Resume();
    const uint64_t total = NowNs() - startNs_;
    h.Record(total > waitedNs_ ? total - waitedNs_ : 0);
}
