// The overlay demo's card window and its caption and moving-graphics dialogs
// on an X server (Xvfb): grabbed from the screen into build/screenshots/
// (overlay-demo.png, overlay-character-display.png, overlay-area-move.png),
// every character of their texts (menus included) with a glyph in the fonts
// chosen.
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QScreen>
#include <QWindow>

#include "tests/demos/overlay/OverlayHarness.h"

namespace qn::demo::overlay::test {
namespace {

class Screenshot : public OverlayTest {};

// Grabs `window` from its screen into `name` under the screenshot folder.
void Grab(QWidget* window, const QString& name) {
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    QApplication::processEvents();
    const QRect frame = window->frameGeometry();
    const QImage image = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    const QString folder = QString::fromUtf8(QN_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/") + name;
    ASSERT_TRUE(image.save(file, "PNG"));
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_EQ(image.size(), frame.size());
}

// Every character of the window's texts has a glyph; at least `least` were checked.
void ExpectGlyphs(QWidget* window, int least) {
    int checked = 0;
    const QStringList missing = qn::demo::test::MissingGlyphs(window, &checked);
    EXPECT_GT(checked, least);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

TEST_F(Screenshot, CardWindowOnTheScreen) {
    const auto owner = StartOwner(0);
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(StartDemo());
    CMainFrame* window = Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->windowHandle() != nullptr && window->windowHandle()->isExposed(); }));
    modals_.Expect(Press(2));
    Trigger(32778);  // the status lines show the cancelled test
    Grab(window, QStringLiteral("overlay-demo.png"));
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("WenQuanYi Zen Hei"));
    ExpectGlyphs(window, 100);

    // The two dialogs, each grabbed once it is exposed.
    const struct {
        int command;
        const char* file;
        int least;
    } dialogs[] = {{32787, "overlay-character-display.png", 8}, {32776, "overlay-area-move.png", 30}};
    for (const auto& d : dialogs) {
        bool grabbed = false;
        modals_.Expect([&](QWidget* dialog) {
            EXPECT_TRUE(
                WaitFor([&] { return dialog->windowHandle() != nullptr && dialog->windowHandle()->isExposed(); }));
            Grab(dialog, QString::fromLatin1(d.file));
            ExpectGlyphs(dialog, d.least);
            grabbed = true;
            Press(1)(dialog);
        });
        Trigger(d.command);
        EXPECT_TRUE(grabbed) << d.file;
    }
}

}  // namespace
}  // namespace qn::demo::overlay::test
