// The icons of the card window's edit and print buttons: the icon theme's
// "edit-cut", "edit-copy", "edit-paste" and "document-print", else a drawing
// of the same thing (scissors, two pages, a clipboard, a printer), so that
// each button shows what it stands for on a desktop without an icon theme.
#pragma once

#include <QIcon>
#include <QString>

namespace qn::demo::overlay {

enum class ToolIcon { Cut, Copy, Paste, Print };

// The theme's name of the icon.
QString ThemeIconName(ToolIcon icon);
// The drawing used where the theme has no such icon.
QIcon DrawnIcon(ToolIcon icon);
// The theme's icon, else the drawing.
QIcon ToolBarIcon(ToolIcon icon);

}  // namespace qn::demo::overlay
