// What the demo programs' windows share: the font with the glyphs of their
// Chinese texts, the row of buttons at a dialog's foot, a frame's tool bar
// and message pane, and the picture reader that tells the user of a file it
// cannot open.
#pragma once

#include <QString>

#include "demos/common/tga/TgaReader.h"

class QDialog;
class QHBoxLayout;
class QMainWindow;
class QToolBar;
class QWidget;

namespace qn::demo {

// Makes "WenQuanYi Zen Hei" (10 points) the application's font when it is installed.
void ChooseDemoFont();

// OK (object name "id1", the default button, accepts) and, when `cancel` is
// not empty, Cancel ("id2", rejects), at the right.
QHBoxLayout* DialogButtonRow(QDialog* dialog, const QString& ok, const QString& cancel = QString());

// A frame's tool bar ("工具栏", object name "toolBar"), docked at the top
// and dockable on any side.
QToolBar* AddDockingToolBar(QMainWindow* window);

// A frame's status bar with the message pane ("messagePane"). The lock-key
// panes (CAP, NUM, SCRL) are left out: the window system gives no portable
// reading of those keys.
void AddMessagePane(QMainWindow* window);

// The TGA reader of a window's pictures: a file that does not open shows its
// path in a message box titled `title`, a short file beeps.
tga::TgaReader PictureReader(QWidget* parent, const QString& title);

}  // namespace qn::demo
