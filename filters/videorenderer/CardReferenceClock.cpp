/*
 * Turns successive readings of a card's tick counter into a running time in 100 ns units.
 * GetPrivateTime reads the counter, adds the ticks since the last reading and answers the sum; a
 * card change or a failed read drops the last reading, so that unrelated counts are not
 * subtracted. SyncToClock replaces the sum with another clock's time and takes a new reading to
 * count from.
 */
#include "filters/videorenderer/CardReferenceClock.h"

#include <limits>
#include <new>

namespace {

// The timer's range (42 bits of 10-microsecond ticks) and the longest wrap
// taken for one: 2^32 ticks, about 11.9 hours.
constexpr uint64_t kTimerRange = uint64_t{1024} << 32;
constexpr uint64_t kLongestWrap = uint64_t{1} << 32;
constexpr uint64_t k100nsPerTick = 100;

uint64_t TicksBetween(uint64_t last, uint64_t reading) {
    if (reading >= last) {
        return reading - last;
    }
    const uint64_t back = last - reading;
    // The first test keeps the subtraction from wrapping below 0. A last reading of 2^42 - 5 and a
    // new one of 3 lie 2^42 - 8 apart, which gives 8 ticks.
    if (back <= kTimerRange && kTimerRange - back < kLongestWrap) {
        return kTimerRange - back;  // wrapped past the top
    }
    return 0;  // the counter started again
}

}  // namespace

CQnRefClk::CQnRefClk(IUnknown* outer, HRESULT* result, const qn::filters::ExchangeTable& exchange, uint32_t cardIndex)
    : CBaseReferenceClock(L"card reference clock", outer, result), exchange_(exchange), cardIndex_(cardIndex) {}

// Stopped here because the timer lock and this class's GetPrivateTime are gone by the time the
// base's destructor runs.
CQnRefClk::~CQnRefClk() { StopScheduler(); }

CQnRefClk* CQnRefClk::Create(const qn::filters::ExchangeTable& exchange, uint32_t cardIndex) {
    HRESULT hr = S_OK;
    auto* clock = new (std::nothrow) CQnRefClk(nullptr, &hr, exchange, cardIndex);
    if (clock != nullptr && FAILED(hr)) {
        delete clock;
        return nullptr;
    }
    if (clock != nullptr) {
        clock->NonDelegatingAddRef();
    }
    return clock;
}

void CQnRefClk::SetCardIndex(uint32_t cardIndex) {
    qn::os::ScopedLock lock(ClockLock());
    qn::os::ScopedLock timer(timerLock_);
    cardIndex_ = cardIndex;
    lastReading_.reset();
}

void CQnRefClk::SetReservedMode(uint32_t mode) {
    qn::os::ScopedLock lock(ClockLock());
    reservedMode_ = mode;
}

uint32_t CQnRefClk::ReservedMode() {
    qn::os::ScopedLock lock(ClockLock());
    return reservedMode_;
}

std::optional<uint64_t> CQnRefClk::ReadCardTimer() {
    qn::os::ScopedLock timer(timerLock_);
    uint64_t ticks = 0;
    if (exchange_.getDirectShowTimer(&ticks, cardIndex_) == 0) {
        return std::nullopt;
    }
    return ticks;
}

uint64_t CQnRefClk::TakeReadingLocked(const std::optional<uint64_t>& reading) {
    const uint64_t ticks = reading && lastReading_ ? TicksBetween(*lastReading_, *reading) : 0;
    // A failed read is stored too, as nothing: after a reading of 1,000, a failure, 1,500 and
    // 1,600 yield 0, 0 and 100 ticks.
    lastReading_ = reading;
    return ticks;
}

REFERENCE_TIME CQnRefClk::GetPrivateTime() {
    const uint64_t ticks = TakeReadingLocked(ReadCardTimer());
    REFERENCE_TIME step = 0;
    // 4,000 ticks add 400,000. On overflow the time stays at the highest value, rather than
    // turning negative, until SyncToClock replaces it.
    if (__builtin_mul_overflow(ticks, k100nsPerTick, &step) ||
        __builtin_add_overflow(accumulated_, step, &accumulated_)) {
        accumulated_ = std::numeric_limits<REFERENCE_TIME>::max();
    }
    return accumulated_;
}

// Compares the IUnknown pointers, which COM keeps the same for one object; both references are
// held until the comparison is done.
bool CQnRefClk::IsThisClock(IReferenceClock* clock) {
    IUnknown* theirs = nullptr;
    if (FAILED(clock->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs))) || theirs == nullptr) {
        return false;
    }
    IUnknown* ours = nullptr;
    const bool same =
        SUCCEEDED(GetOwner()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ours))) && ours == theirs;
    if (ours != nullptr) {
        ours->Release();
    }
    theirs->Release();
    return same;
}

void CQnRefClk::SyncToClock(IReferenceClock* clock) {
    IReferenceClock* previous = nullptr;
    {
        qn::os::ScopedLock lock(ClockLock());
        previous = syncSource_;
        previousSyncSource_ = previous;
    }
    if (clock != nullptr) {
        // Read outside this clock's lock: the other clock may be this one.
        IReferenceClock* from = IsThisClock(clock) ? previous : clock;
        REFERENCE_TIME carried = 0;
        // With no earlier clock, or when GetTime fails, the time gathered so far stays.
        const bool carry = from != nullptr && SUCCEEDED(from->GetTime(&carried));
        qn::os::ScopedLock lock(ClockLock());
        if (carry) {
            accumulated_ = carried;
        }
        lastReading_.reset();
        // The ticks are thrown away: this reading only marks where counting goes on from.
        TakeReadingLocked(ReadCardTimer());
    }
    qn::os::ScopedLock lock(ClockLock());
    syncSource_ = clock;
}
