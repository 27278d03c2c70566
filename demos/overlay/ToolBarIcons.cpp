/*
 * Supplies the icons by asking the desktop theme for a name and handing over a picture painted in
 * memory as the fallback. DrawnIcon prepares a transparent canvas, antialiasing and a dark grey
 * pen, then calls the one helper that fits. The helpers set only the brush, so their outlines
 * depend on that pen. The fallback is an argument of the theme lookup and is therefore painted on
 * each call, even when the theme has the icon. As pixmaps are involved, a GUI application object
 * must exist first.
 */
#include "demos/overlay/ToolBarIcons.h"

#include <QPainter>
#include <QPixmap>

namespace qn::demo::overlay {

namespace {

// Drawn on a 32 x 32 grid; the icon scales it to the button.
constexpr int kSide = 32;

void DrawScissors(QPainter& p) {
    // Without a brush the two finger rings stay hollow. The blades cross at about (16, 12.8).
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(11, 21), QPointF(22, 3));
    p.drawLine(QPointF(21, 21), QPointF(10, 3));
    p.drawEllipse(QPointF(9, 25), 4.5, 4.5);
    p.drawEllipse(QPointF(23, 25), 4.5, 4.5);
}

void DrawPages(QPainter& p) {
    p.setBrush(Qt::white);
    // The rear page comes first: the white fill of the front page then hides the part where the
    // two overlap.
    p.drawRect(QRectF(4.5, 3.5, 15, 19));
    p.drawRect(QRectF(12.5, 9.5, 15, 19));
    for (int y = 15; y <= 24; y += 3) p.drawLine(QPointF(15.5, y + 0.5), QPointF(24.5, y + 0.5));
}

void DrawClipboard(QPainter& p) {
    p.setBrush(QColor(0xC8, 0x9B, 0x5A));
    p.drawRoundedRect(QRectF(5.5, 5.5, 21, 24), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9.5, 10.5, 13, 16));
    for (int y = 14; y <= 23; y += 3) p.drawLine(QPointF(11.5, y + 0.5), QPointF(20.5, y + 0.5));
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawRoundedRect(QRectF(11.5, 2.5, 9, 6), 1.5, 1.5);
}

void DrawPrinter(QPainter& p) {
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9.5, 2.5, 13, 10));
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawRoundedRect(QRectF(3.5, 11.5, 25, 12), 2, 2);
    p.setBrush(Qt::white);
    // Painted after the body, so the printed sheet covers its lower edge (23.5) and hangs out down
    // to 29.5.
    p.drawRect(QRectF(8.5, 19.5, 15, 10));
    for (int y = 23; y <= 26; y += 3) p.drawLine(QPointF(10.5, y + 0.5), QPointF(21.5, y + 0.5));
    p.setBrush(QColor(0x30, 0xB0, 0x30));
    p.drawEllipse(QPointF(24.5, 15.5), 1.2, 1.2);
}

}  // namespace

QString ThemeIconName(ToolIcon icon) {
    switch (icon) {
        case ToolIcon::Cut:
            return QStringLiteral("edit-cut");
        case ToolIcon::Copy:
            return QStringLiteral("edit-copy");
        case ToolIcon::Paste:
            return QStringLiteral("edit-paste");
        case ToolIcon::Print:
            return QStringLiteral("document-print");
    }
    return QString();
}

QIcon DrawnIcon(ToolIcon icon) {
    QPixmap pixmap(kSide, kSide);
    // A new pixmap has undefined content; without the fill, the area around the drawing could show
    // anything.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.6));
    switch (icon) {
        case ToolIcon::Cut:
            DrawScissors(painter);
            break;
        case ToolIcon::Copy:
            DrawPages(painter);
            break;
        case ToolIcon::Paste:
            DrawClipboard(painter);
            break;
        case ToolIcon::Print:
            DrawPrinter(painter);
            break;
    }
    // The painter has to release the pixmap before the icon takes its copy.
    painter.end();
    return QIcon(pixmap);
}

QIcon ToolBarIcon(ToolIcon icon) { return QIcon::fromTheme(ThemeIconName(icon), DrawnIcon(icon)); }

}  // namespace qn::demo::overlay
