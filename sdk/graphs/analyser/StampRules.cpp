/*
 * Takes time stamps one at a time and compares each with the one before it, in 100-ns units. Small
 * steps build up a run, and a long enough run brings a lock that stays. Both rules share the final
 * test for trust, which refuses everything before the lock, so stamps must come in stream order.
 */
#include "sdk/graphs/analyser/StampRules.h"

#include "sdk/graphs/analyser/StreamBytes.h"

namespace qn::analyser {

namespace {

constexpr int64_t kOneSecond = 10000000;  // 100-ns units
constexpr int64_t kTwoSeconds = 20000000;

int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }

// After the lock, the largest stamp so far is trusted when it came less than
// 2 s after the one before.
bool TrustLargest(int64_t stamp, int64_t step, bool locked, int64_t* lastAccepted) {
    if (stamp > *lastAccepted && step < kTwoSeconds && locked) {
        *lastAccepted = stamp;
        return true;
    }
    return false;
}

}  // namespace

TwoSecondRule::Verdict TwoSecondRule::Take(int64_t stamp) {
    Verdict v;
    if (!started_) {
        started_ = true;
        previous_ = stamp;
        return v;
    }
    const int64_t step = Magnitude(TicksTo100ns(stamp - previous_));
    if (step <= kTwoSeconds) {
        jumps_ = 0;
        if (!locked_ && ++run_ > 2) {
            locked_ = true;
            v.lockedNow = true;
        }
    } else if (!locked_) {
        run_ = 0;
    } else {
        // The jump's stamp is dropped, so the next one is measured from the last good stamp; the
        // large step also makes TrustLargest refuse it.
        stamp = previous_;
        if (++jumps_ > 2) {
            v.failed = true;
            return v;
        }
    }
    previous_ = stamp;
    v.accepted = TrustLargest(stamp, step, locked_, &lastAccepted_);
    return v;
}

OneSecondRule::Verdict OneSecondRule::Take(int64_t stamp, bool endAtLock) {
    Verdict v;
    if (!started_) {
        started_ = true;
        previous_ = stamp;
        first_ = stamp;
        return v;
    }
    const int64_t step = Magnitude(TicksTo100ns(stamp - previous_));
    // After the lock a step over 1 s changes nothing here: a stamp 1.5 s on can still be trusted.
    if (step > kOneSecond) {
        if (!locked_) {
            first_ = stamp;
            run_ = 0;
        }
    } else if (!locked_ && ++run_ == 4) {
        locked_ = true;
        if (endAtLock) {
            v.endsWalk = true;
            return v;
        }
    }
    previous_ = stamp;
    v.accepted = TrustLargest(stamp, step, locked_, &lastAccepted_);
    return v;
}

}  // namespace qn::analyser
