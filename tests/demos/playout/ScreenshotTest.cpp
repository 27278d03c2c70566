// The playout demo's main window on an X server (Xvfb): grabbed from the
// screen into a PNG under build/screenshots/ (and each tab page into one of
// its own, and the window at 1024 x 768), every character of its texts
// with a glyph in the fonts chosen, and the output preview drawn and moving.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

#include "tests/demos/playout/PlayoutHarness.h"

namespace qn::demo::playout::test {
namespace {

bool AllDark(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 40) return false;
    return true;
}

class Screenshot : public PlayoutTest {};

TEST_F(Screenshot, MainWindowOnTheScreen) {
    ASSERT_TRUE(StartDemo());
    CMainFrame* window = Window();
    ASSERT_TRUE(WaitFor([&] { return window->windowHandle() != nullptr && window->windowHandle()->isExposed(); }));
    PreviewWidget* output = View()->Preview(1005);
    ASSERT_TRUE(WaitFor([&] { return output->Presents() >= 3; }));

    QScreen* screen = window->screen();
    ASSERT_NE(screen, nullptr);
    const QRect frame = window->frameGeometry();
    const QRect preview(output->mapToGlobal(QPoint(0, 0)) - frame.topLeft(), output->size());
    const auto grab = [&] {
        QApplication::processEvents();
        return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    };
    // Once the preview has been painted on the screen.
    ASSERT_TRUE(WaitFor([&] { return !AllDark(grab().copy(preview)); })) << "the preview's line on the screen";
    const QImage first = grab();
    QElapsedTimer clock;
    clock.start();
    const uint64_t presents = output->Presents();
    ASSERT_TRUE(WaitFor([&] { return clock.elapsed() >= 200 && output->Presents() >= presents + 2; }));
    const QImage second = grab();

    const QString folder = QString::fromUtf8(QN_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/playout-demo.png");
    ASSERT_TRUE(second.save(file, "PNG"));
    EXPECT_GT(QFileInfo(file).size(), 0);
    EXPECT_EQ(second.size(), frame.size());

    // The output preview is drawn (the live input: black with a grey line)
    // and moves between the grabs.
    EXPECT_FALSE(AllDark(second.copy(preview))) << "the preview's line shows";
    EXPECT_NE(first.copy(preview), second.copy(preview)) << "the preview changed";

    // Each tab page on the screen, in a file of its own.
    auto* tabs = View()->findChild<QTabWidget*>(QStringLiteral("id1001"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 5);
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        ASSERT_TRUE(WaitFor([&] { return tabs->currentWidget()->isVisible(); }));
        const QImage page = grab();
        const QString name = folder + QStringLiteral("/playout-demo-tab%1.png").arg(tab + 1);
        ASSERT_TRUE(page.save(name, "PNG"));
        // Every control of the page lies inside the tab widget's area.
        const QRect area(tabs->mapToGlobal(QPoint(0, 0)), tabs->size());
        for (QWidget* w : tabs->currentWidget()->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->objectName().isEmpty()) continue;
            EXPECT_TRUE(area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
                << "tab " << tab + 1 << " " << w->objectName().toStdString();
        }
    }
    tabs->setCurrentIndex(0);

    // On a laptop's screen: the window at 1024 x 768, the view scrolled to
    // its top left, the status bar at the foot.
    window->resize(1024, 768);
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return window->frameGeometry().size() == QSize(1024, 768) && window->ViewArea()->viewport()->isVisible();
    }));
    const QRect small = window->frameGeometry();
    const QImage laptop = screen->grabWindow(0, small.x(), small.y(), small.width(), small.height()).toImage();
    ASSERT_TRUE(laptop.save(folder + QStringLiteral("/playout-demo-1024x768.png"), "PNG"));
    EXPECT_EQ(laptop.size(), QSize(1024, 768));
    EXPECT_TRUE(window->rect().contains(window->statusBar()->geometry()));
    EXPECT_GT(window->ViewArea()->verticalScrollBar()->maximum(), 0) << "the view scrolls";

    // Every character of every text has a glyph in the font the widget uses.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("WenQuanYi Zen Hei"));
    int checked = 0;
    const QStringList missing = qn::demo::test::MissingGlyphs(window, &checked);
    EXPECT_GT(checked, 200);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
}  // namespace qn::demo::playout::test
