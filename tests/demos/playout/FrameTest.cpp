// The demo's frame: tool bar and status pane, the empty document's New and
// Open with the four recent files kept in the settings, and About.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

#include <fstream>

#include "tests/demos/playout/PlayoutHarness.h"
#include "tests/support/TempDir.h"

namespace qn::demo::playout::test {
namespace {

class Frame : public PlayoutTest {
protected:
    void SetUp() override {
        PlayoutTest::SetUp();
        ASSERT_TRUE(StartDemo());
    }
    std::string File(const std::string& name) {
        const std::string path = files_.path() + "/" + name;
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
    for (const char* name : {"a.doc", "b.doc", "c.doc", "d.doc", "节目.doc"}) paths.push_back(File(name));
    for (const std::string& p : paths) Window()->OpenDocument(QString::fromStdString(p));
    Window()->OpenDocument(QString::fromStdString(paths[2]));  // again: to the top
    const QStringList expected = {QString::fromStdString(paths[2]), QString::fromStdString(paths[4]),
                                  QString::fromStdString(paths[3]), QString::fromStdString(paths[1])};
    EXPECT_EQ(Window()->RecentFiles(), expected);
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("c.doc - Vq8800play Demo"));

    // Kept under the program's settings, for the next run.
    QSettings settings(SettingsOrganisation(), SettingsApplication());
    settings.beginGroup(QStringLiteral("Recent File List"));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(settings.value(QStringLiteral("File%1").arg(i + 1)).toString(), expected[i]);
    EXPECT_FALSE(settings.contains(QStringLiteral("File5")));
    CloseDemo();
    ASSERT_TRUE(StartDemo());
    EXPECT_EQ(Window()->RecentFiles(), expected);

    Action("id57600")->trigger();
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("无标题 - Vq8800play Demo"));
    // Open through its file dialog.
    modals_.Expect(ChooseFile(QString::fromStdString(paths[0])));
    Action("id57601")->trigger();
    EXPECT_EQ(Window()->RecentFiles().front(), QString::fromStdString(paths[0]));
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("a.doc - Vq8800play Demo"));
    EXPECT_EQ(modals_.Pending(), 0u);
}

TEST_F(Frame, AboutShowsTheVersion) {
    QString title, texts;
    modals_.Expect([&](QWidget* modal) {
        title = modal->windowTitle();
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
