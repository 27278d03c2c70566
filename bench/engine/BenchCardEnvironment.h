// A simulated card of a benchmark program's own: kernel objects and the card
// in a namespace named for the program and its process, one card, its state
// and log files in a fresh folder under /tmp that goes at exit. With
// `manualClock` the card time is the registry's manual clock, which moves only
// when the program advances it. Call before the first card is touched; later
// calls do nothing.
#pragma once

namespace qn::bench {

void UseOwnSimulatedCard(const char* name, bool manualClock);

}  // namespace qn::bench
