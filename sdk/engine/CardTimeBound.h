// The bound of a wait for something the card's periods bring (a free frame
// record, the output taking a switch), counted in card time: it runs out once
// the card clock has moved on by the bound's length. The engine's threads run
// on card time: where the card clock runs slower than real time (a simulated
// card on a manual clock, paced by its test), a bound in real time would run
// out while the periods that end the wait have not yet come.
//
// A clock that stands still must not hold the waiter for ever: the bound runs
// out too once the clock has not moved for a while in real time (the bound's
// length unless the waiter says otherwise; a card whose time cannot be read
// counts as standing still), and in any case after kCapFactor times the bound
// in real time (a clock that crawls), or the time it may stand still if that
// is longer.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qn::engine {

class CardTimeBound {
public:
    static constexpr uint32_t kCapFactor = 10;
    static constexpr int64_t k100nsPerMs = 10000;

    // `boundMs` from `nowMs` (real time, milliseconds); the clock may stand
    // still for `stillMs` of real time (0: the bound's length).
    CardTimeBound(uint32_t boundMs, uint64_t nowMs, uint32_t stillMs = 0)
        : boundMs_(boundMs),
          stillMs_(stillMs != 0 ? stillMs : boundMs),
          capMs_(std::max<uint64_t>(static_cast<uint64_t>(boundMs) * kCapFactor, stillMs_)),
          startMs_(nowMs),
          movedMs_(nowMs) {}

    // One look: the card time now (100 ns) when `known`, the real time now.
    // True once the bound has run out.
    bool Expired(bool known, int64_t cardTime, uint64_t nowMs) {
        if (known) {
            if (!seen_) {
                seen_ = true;
                first_ = last_ = cardTime;
                movedMs_ = nowMs;
            } else if (cardTime != last_) {
                last_ = cardTime;
                movedMs_ = nowMs;
            }
            if (last_ - first_ >= static_cast<int64_t>(boundMs_) * k100nsPerMs) return true;
        }
        return nowMs - movedMs_ >= stillMs_ || nowMs - startMs_ >= capMs_;
    }

private:
    const uint32_t boundMs_;
    const uint32_t stillMs_;
    const uint64_t capMs_;
    const uint64_t startMs_;
    uint64_t movedMs_;  // when the card clock was last seen to move (or the wait began)
    bool seen_ = false;
    int64_t first_ = 0;
    int64_t last_ = 0;
};

}  // namespace qn::engine
