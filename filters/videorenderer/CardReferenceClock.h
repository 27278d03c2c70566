// The card's timer as a reference clock (CQnRefClk): the clock the video
// renderer offers its graph, so that a graph on it keeps pace with the card's
// output rather than with the machine's clock.
//
// The card timer counts 10-microsecond ticks in 42 bits (its high half runs
// from 0 to 1,023, then it wraps to 0); the clock adds the ticks between two
// readings of one card, times 100, to its time. What it does not take for
// elapsed time:
// - a reading with no last reading to compare it with: the first after
//   construction, after SetCardIndex and after a failed read only becomes the
//   last reading;
// - a failed read (card not open, index 16 or more): 0, and the next reading
//   starts afresh;
// - a reading below the last that a wrap does not explain (more than 2^32
//   ticks, about 11.9 hours, of wrap): the counter started again, for example
//   after an FPGA reload or when the card clock moved back; 0, and the reading
//   becomes the last one.
//
// Aggregated into the renderer: its outer unknown is the renderer, so its
// IUnknown calls (and its identity) are the renderer's.
//
// Locks: the time is kept under the base's lock (ClockLock()); each timer read
// additionally holds the timer lock, always taken after the base's.
#pragma once

#include <cstdint>
#include <optional>

#include "filters/common/ExchangeTable.h"
#include "platform/graph/ReferenceClock.h"

class CQnRefClk final : public CBaseReferenceClock {
public:
    // The mode a clock starts with; stored, never read.
    static constexpr uint32_t kDefaultReservedMode = 4096;

    CQnRefClk(IUnknown* outer, HRESULT* result, const qn::filters::ExchangeTable& exchange, uint32_t cardIndex);
    ~CQnRefClk() override;

    // A clock of its own (no outer object), one reference for the caller; null
    // when it could not be made.
    static CQnRefClk* Create(const qn::filters::ExchangeTable& exchange, uint32_t cardIndex);

    // The card whose timer the clock reads from now on; the next reading only
    // becomes the last one, so a card whose counter is far off causes no jump.
    void SetCardIndex(uint32_t cardIndex);
    void SetReservedMode(uint32_t mode);
    uint32_t ReservedMode();

    // Told of the graph's new clock (null: none) before the renderer takes it.
    // Choosing this clock carries over the time of the clock used before;
    // choosing another one takes its time. Either way the clock then goes on
    // from a fresh timer reading, so its time does not jump at the switch.
    // "This clock" is the object whose IUnknown is this clock's.
    void SyncToClock(IReferenceClock* clock);

protected:
    REFERENCE_TIME GetPrivateTime() override;

private:
    // The card's timer, or nothing when it could not be read.
    std::optional<uint64_t> ReadCardTimer();
    // Ticks since the last reading, which `reading` replaces (under ClockLock()).
    uint64_t TakeReadingLocked(const std::optional<uint64_t>& reading);
    bool IsThisClock(IReferenceClock* clock);

    const qn::filters::ExchangeTable& exchange_;
    qn::os::CriticalSection timerLock_;
    // Under ClockLock(); the card index under the timer lock as well.
    std::optional<uint64_t> lastReading_;
    REFERENCE_TIME accumulated_ = 0;
    IReferenceClock* syncSource_ = nullptr;          // not referenced
    IReferenceClock* previousSyncSource_ = nullptr;  // not referenced: read only while the renderer holds it
    uint32_t cardIndex_;
    uint32_t reservedMode_ = kDefaultReservedMode;
};
