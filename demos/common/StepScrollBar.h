// The one rule of the demos' scroll bars: a line step moves the bar by its
// single step and a page step by its page step, from the position it had,
// clamped to its range; any other action (a drag of the thumb, the wheel,
// Home and End) leaves it where it was. After every action the bar is set
// to that position and `changed` gets it, also when it did not move. The
// bar has no context menu, whose "Scroll here" would move it past the rule.
#pragma once

#include <functional>

class QScrollBar;

namespace qn::demo {

void StepOnly(QScrollBar* bar, std::function<void(int position)> changed);

}  // namespace qn::demo
