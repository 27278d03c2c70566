// What the demo programs' windows share: the font with the glyphs of their
// Chinese texts, and the row of buttons at a dialog's foot.
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;

namespace qn::demo {

// Makes "WenQuanYi Zen Hei" (10 points) the application's font when it is installed.
void ChooseDemoFont();

// OK (object name "id1", the default button, accepts) and, when `cancel` is
// not empty, Cancel ("id2", rejects), at the right.
QHBoxLayout* DialogButtonRow(QDialog* dialog, const QString& ok, const QString& cancel = QString());

}  // namespace qn::demo
