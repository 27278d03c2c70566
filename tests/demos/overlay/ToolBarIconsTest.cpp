// The card window's edit and print icons: the icon theme's where it has one
// (a theme of the test's own that holds only "edit-cut"), else the drawing;
// the four drawings each a picture of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>

#include "demos/overlay/ToolBarIcons.h"
#include "tests/demos/common/DemoHarness.h"
#include "tests/support/TempDir.h"

namespace qn::demo::overlay::test {
namespace {

// Checks that a tool bar icon is looked up by name in the current icon theme and otherwise drawn
// by the program. The test writes a theme with a single icon to a temporary folder, switches Qt's
// theme settings to it, renders the icons to images and compares them. Those settings belong to
// the whole process, so they are saved first and put back before the drawings are compared with
// each other.
constexpr ToolIcon kIcons[] = {ToolIcon::Cut, ToolIcon::Copy, ToolIcon::Paste, ToolIcon::Print};

// Images in different formats can compare unequal even when they look the same, so every picture
// is brought to one format first.
QImage Picture(const QIcon& icon) { return icon.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(ToolBarIcons, TheThemesIconElseTheDrawing) {
    EXPECT_EQ(ThemeIconName(ToolIcon::Cut), QStringLiteral("edit-cut"));
    EXPECT_EQ(ThemeIconName(ToolIcon::Copy), QStringLiteral("edit-copy"));
    EXPECT_EQ(ThemeIconName(ToolIcon::Paste), QStringLiteral("edit-paste"));
    EXPECT_EQ(ThemeIconName(ToolIcon::Print), QStringLiteral("document-print"));

    qn::test::TempDir folder("demo-icons");
    ASSERT_FALSE(folder.path().empty());
    const QString themes = QString::fromStdString(folder.path());
    ASSERT_TRUE(QDir().mkpath(themes + QStringLiteral("/qn-test/16x16/actions")));
    QFile index(themes + QStringLiteral("/qn-test/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=qn-test\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
    // Closing flushes the buffered text to disk; the theme's index has to be complete before Qt
    // reads it.
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(0xFF, 0, 0));
    ASSERT_TRUE(red.save(themes + QStringLiteral("/qn-test/16x16/actions/edit-cut.png")));

    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes});
    QIcon::setThemeName(QStringLiteral("qn-test"));
    const QImage cut = Picture(ToolBarIcon(ToolIcon::Cut));
    // One pixel is enough, because the theme's picture is red all over.
    EXPECT_EQ(cut.pixelColor(8, 8), QColor(0xFF, 0, 0)) << "the theme's";
    for (const ToolIcon icon : {ToolIcon::Copy, ToolIcon::Paste, ToolIcon::Print}) {
        EXPECT_EQ(Picture(ToolBarIcon(icon)), Picture(DrawnIcon(icon)))
            << "drawn: " << ThemeIconName(icon).toStdString();
    }
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);

    // The drawings: something drawn, and no two alike.
    for (std::size_t i = 0; i < std::size(kIcons); ++i) {
        const QImage a = Picture(DrawnIcon(kIcons[i]));
        int opaque = 0;
        // Counts the pixels that are more than half opaque; at a device pixel ratio of 1 there are
        // 16 x 16 = 256 of them.
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) opaque += qAlpha(a.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(opaque, 20) << ThemeIconName(kIcons[i]).toStdString();
        // Starting at i + 1 compares each pair once: four icons give six pairs.
        for (std::size_t j = i + 1; j < std::size(kIcons); ++j) {
            EXPECT_NE(a, Picture(DrawnIcon(kIcons[j])))
                << ThemeIconName(kIcons[i]).toStdString() << " and " << ThemeIconName(kIcons[j]).toStdString();
        }
    }
}

}  // namespace
}  // namespace qn::demo::overlay::test
