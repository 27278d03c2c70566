// The demo's frame: tool bar and status pane, the empty document's New and
// Open with the four recent files kept in the settings, About, and a window
// of 1024 x 768 in which every control of every page can be scrolled to.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <fstream>

#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/support/TempDir.h"

namespace qn::demo::playout::test {
namespace {

// Starts the demo for each test and keeps a folder for document files. The folder belongs to the
// fixture, so its files outlast a CloseDemo and a second StartDemo within one test.
class Frame : public PlayoutTest {
protected:
    void SetUp() override {
        PlayoutTest::SetUp();
        ASSERT_TRUE(StartDemo());
    }
    std::string File(const std::string& name) {
        const std::string path = files_.path() + "/" + name;
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before its path is used.
        std::ofstream(path) << "x";
        return path;
    }
    QAction* Action(const char* name) { return Window()->findChild<QAction*>(QString::fromLatin1(name)); }
    qn::test::TempDir files_{"demo-docs"};
};

TEST_F(Frame, ToolBarAndStatusPane) {
    QToolBar* bar = Window()->ToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isMovable());
    EXPECT_EQ(bar->allowedAreas(), Qt::AllToolBarAreas);
    QStringList actions;
    for (QAction* a : bar->actions())
        if (!a->isSeparator()) actions << a->objectName();
    // Compares names in bar order, so moving an action fails as surely as removing one.
    EXPECT_EQ(actions,
              (QStringList{QStringLiteral("id57600"), QStringLiteral("id57601"), QStringLiteral("aboutAction")}));
    EXPECT_EQ(Action("id57600")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(Action("id57601")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    auto* pane = Window()->statusBar()->findChild<QLabel*>(QStringLiteral("messagePane"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->text(), QStringLiteral("就绪"));
}

TEST_F(Frame, OpenKeepsTheLastFourFilesAndNewStartsAfresh) {
    std::vector<std::string> paths;
    // Five files for a list of four, so one must drop out; the last name is not ASCII and has to
    // survive the settings and the title.
    for (const char* name : {"a.doc", "b.doc", "c.doc", "d.doc", "节目.doc"}) paths.push_back(File(name));
    for (const std::string& p : paths) Window()->OpenDocument(QString::fromStdString(p));
    Window()->OpenDocument(QString::fromStdString(paths[2]));  // again: to the top
    // After five opens the list is 节目, d, c, b, with a dropped. Opening c again moves it to the
    // front instead of adding it twice: c, 节目, d, b.
    const QStringList expected = {QString::fromStdString(paths[2]), QString::fromStdString(paths[4]),
                                  QString::fromStdString(paths[3]), QString::fromStdString(paths[1])};
    EXPECT_EQ(Window()->RecentFiles(), expected);
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("c.doc - Vq8800play Demo"));

    // Kept under the program's settings, for the next run.
    QSettings settings(SettingsOrganisation(), SettingsApplication());
    settings.beginGroup(QStringLiteral("Recent File List"));
    // The stored keys count from 1 and the newest file is File1. They are read while the demo
    // still runs, so the list must be saved by then and not just at exit.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(settings.value(QStringLiteral("File%1").arg(i + 1)).toString(), expected[i]);
    EXPECT_FALSE(settings.contains(QStringLiteral("File5")));
    // The second start builds a new window, which can know the list only from the settings.
    CloseDemo();
    ASSERT_TRUE(StartDemo());
    EXPECT_EQ(Window()->RecentFiles(), expected);

    Action("id57600")->trigger();
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("无标题 - Vq8800play Demo"));
    // Open through its file dialog.
    modals_.Expect(ChooseFile(QString::fromStdString(paths[0])));
    Action("id57601")->trigger();
    // This file had dropped off the list, so choosing it brings it back to the front.
    EXPECT_EQ(Window()->RecentFiles().front(), QString::fromStdString(paths[0]));
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("a.doc - Vq8800play Demo"));
    // Shows that the file dialog really opened and used up the expected answer.
    EXPECT_EQ(modals_.Pending(), 0u);
}

TEST_F(Frame, AWindowOf1024By768ReachesEveryControlOfEveryPage) {
    CMainFrame* window = Window();
    window->resize(1024, 768);
    // The window system may apply a resize later, hence the wait. A minimum size above 1024 x 768
    // would keep this from coming true.
    ASSERT_TRUE(WaitFor([&] { return window->size() == QSize(1024, 768); })) << "the window is as small as asked";
    QScrollArea* area = window->ViewArea();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->widget(), View());
    QWidget* viewport = area->viewport();
    // The frame's own parts stay in the window.
    for (QWidget* part : {static_cast<QWidget*>(window->menuBar()), static_cast<QWidget*>(window->ToolBar()),
                          static_cast<QWidget*>(window->statusBar())}) {
        EXPECT_TRUE(part->isVisible());
        // The geometry of a child is in its parent's coordinates, so it can be compared with the
        // window's rect directly.
        EXPECT_TRUE(window->rect().contains(part->geometry())) << part->metaObject()->className();
    }
    // The previews and bars keep their pixel size.
    for (const int id : {1005, 1006}) EXPECT_EQ(View()->Preview(id)->size(), QSize(362, 288)) << id;
    for (const int id : {1098, 1099, 1100, 1101}) EXPECT_EQ(View()->Preview(id)->size(), QSize(16, 288)) << id;

    auto* tabs = Control<QTabWidget>(1001);
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 5);
    // Each control shown in the view's area once scrolled to: whole, or as
    // much of it as the area holds (the file name's edit is wider).
    const auto scroll = [](QScrollBar* bar, int start, int length, int room) {
        // Scrolls no further than needed. With room 800 and the bar at 0, a control at 900 of
        // length 100 moves the bar to 200, showing its end. One at 10 of length 900 moves it to
        // 10, since min(10, 110) keeps its start in view.
        if (start < bar->value()) {
            bar->setValue(start);
        } else if (start + length > bar->value() + room) {
            bar->setValue(std::min(start, start + length - room));
        }
    };
    const auto reached = [&](QWidget* w) {
        // Mapped to the view and not the viewport, so the position does not depend on the
        // scrolling so far and compares with the bars' values.
        const QRect inView(w->mapTo(View(), QPoint(0, 0)), w->size());
        scroll(area->horizontalScrollBar(), inView.x(), inView.width(), viewport->width());
        scroll(area->verticalScrollBar(), inView.y(), inView.height(), viewport->height());
        QApplication::processEvents();
        const QRect shown(w->mapTo(viewport, QPoint(0, 0)), w->size());
        // A control larger than the viewport counts as reached when it fills it: one 900 wide in a
        // viewport of 800 must show 800.
        return viewport->rect().intersected(shown).size() == shown.size().boundedTo(viewport->size());
    };
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        // The loop below skips hidden widgets, so the page has to be visible before its controls
        // are collected.
        ASSERT_TRUE(WaitFor([&] { return tabs->currentWidget()->isVisible(); }));
        EXPECT_TRUE(reached(tabs->tabBar())) << "tab " << tab + 1;
        int controls = 0;
        for (QWidget* w : View()->findChildren<QWidget*>()) {
            // Leaves out the tab widget, whose tab bar was checked above, the controls of pages
            // not in front, and widgets without an id name.
            if (w == tabs || !w->isVisible() || !w->objectName().startsWith(QStringLiteral("id"))) continue;
            ++controls;
            EXPECT_TRUE(reached(w)) << "tab " << tab + 1 << " " << w->objectName().toStdString();
        }
        // Guards the loop itself: with nothing found it would pass without having checked a
        // control.
        EXPECT_GT(controls, 40) << "tab " << tab + 1;
    }
    // The form is larger than the window: it scrolls.
    EXPECT_GT(area->verticalScrollBar()->maximum() + area->horizontalScrollBar()->maximum(), 0);
}

TEST_F(Frame, AboutShowsTheVersion) {
    QString title, texts;
    // Runs while trigger() below is still waiting in the modal dialog, so the captured locals are
    // alive. The click on the button closes the dialog and lets trigger() return.
    modals_.Expect([&](QWidget* modal) {
        title = modal->windowTitle();
        // Joins the text of every label, so the comparison below also fails if a further label
        // shows text.
        for (QLabel* label : modal->findChildren<QLabel*>()) texts += label->text();
        auto* ok = modal->findChild<QAbstractButton*>(QStringLiteral("id1"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("确定"));
        ok->click();
    });
    Action("aboutAction")->trigger();
    EXPECT_EQ(title, QStringLiteral("关于 Vq8800play Demo"));
    EXPECT_EQ(texts, QStringLiteral("Vq8800play Demo Version 1.0"));
}

}  // namespace
}  // namespace qn::demo::playout::test
