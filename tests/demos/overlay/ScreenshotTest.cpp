// The overlay demo's card window on an X server (Xvfb): grabbed from the
// screen into build/screenshots/overlay-demo.png, every character of its
// texts (menus included) with a glyph in the fonts chosen.
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QScreen>
#include <QWindow>

#include "tests/demos/overlay/OverlayHarness.h"

namespace qn::demo::overlay::test {
namespace {

class Screenshot : public OverlayTest {};

TEST_F(Screenshot, CardWindowOnTheScreen) {
    const auto owner = StartOwner(0);
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(StartDemo());
    CardWindow* window = Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->windowHandle() != nullptr && window->windowHandle()->isExposed(); }));
    modals_.Expect(Press(2));
    Trigger(32778);  // the status lines show the cancelled test
    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    QApplication::processEvents();
    const QRect frame = window->frameGeometry();
    const QImage image = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    const QString folder = QStringLiteral(QN_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/overlay-demo.png");
    ASSERT_TRUE(image.save(file, "PNG"));
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_EQ(image.size(), frame.size());

    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("WenQuanYi Zen Hei"));
    int checked = 0;
    const QStringList missing = qn::demo::test::MissingGlyphs(window, &checked);
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace qn::demo::overlay::test
