// The two rules that decide which time stamps of a stream are trusted.
//
// Both lock on an unbroken run of small steps: the first stamp only starts
// the stream, the lock comes with the run's fourth step (the duration rule)
// or its third (the analysis rule); after it, a stamp is trusted when it is
// the largest so far and less than 2 s from the one before.
#pragma once

#include <cstdint>

namespace qn::analyser {

// The time-stamp analysis: steps of at most 2 s make the run; after the lock
// a larger step is a jump whose stamp is ignored, and three jumps in a row
// make the stream unusable.
class TwoSecondRule {
public:
    struct Verdict {
        bool lockedNow = false;  // this stamp reached the lock
        bool accepted = false;   // this stamp became the last trusted one
        bool failed = false;     // the third jump in a row
    };
    Verdict Take(int64_t stamp);
    int64_t LastAccepted() const { return lastAccepted_; }

private:
    bool started_ = false;
    bool locked_ = false;
    uint32_t run_ = 0;
    uint32_t jumps_ = 0;
    int64_t previous_ = 0;
    int64_t lastAccepted_ = 0;  // 0: none
};

// The duration scans: steps of at most 1 s make the run, a larger step before
// the lock starts it again (and moves the first stamp); the lock comes at the
// fourth step.
class OneSecondRule {
public:
    struct Verdict {
        bool endsWalk = false;  // the lock came and the walk ends at it
        bool accepted = false;
    };
    // With endAtLock, the stamp that brings the lock ends the walk and is not
    // taken further (not trusted, not the previous stamp).
    Verdict Take(int64_t stamp, bool endAtLock);
    int64_t First() const { return first_; }
    int64_t LastAccepted() const { return lastAccepted_; }

private:
    bool started_ = false;
    bool locked_ = false;
    uint32_t run_ = 0;
    int64_t previous_ = 0;
    int64_t first_ = 0;
    int64_t lastAccepted_ = 0;  // 0: none
};

}  // namespace qn::analyser
