// Whether a process has nothing left to do for now: every one of its threads
// but the caller and the main thread is asleep (waiting on an event, a lock, a
// timer or a sleep), none running or waiting for a core. The main thread is
// the test's, which looks at what the others do (and, in a program with
// windows, paints them). Under a manual card clock, a process whose threads
// are all asleep waits for card time to move: a pacing thread can move it on
// then without making any of them late, however busy the machine is.
//
// Threads named kSpinningThreadName (a busy machine's, BusyMachine.h) are left
// out of the look: they spin by design and never sleep.
#pragma once

namespace qn::test {

inline constexpr char kSpinningThreadName[] = "qn-spinning";

// One look at the threads' states (/proc/self/task), from a thread other
// than the main one; spinning threads left out.
bool OtherThreadsAsleep();

// Asleep in `looks` looks in a row, one millisecond apart (a thread that
// wakes every millisecond to poll a clock shows running now and then).
bool OtherThreadsSettled(int looks = 3);

}  // namespace qn::test
