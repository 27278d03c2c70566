// The overlay demo's start: no card, the card dialog and its checks, a
// cancelled choice, a refused client open (no owner), and the card window's
// title, tool bar (its icons) and menus, and its file dialog in the
// interface's language.
#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>

#include "demos/overlay/ToolBarIcons.h"
#include "tests/demos/overlay/OverlayHarness.h"

namespace qn::demo::overlay::test {
namespace {

// Drives the demo's start by scripting the modal dialogs it opens, then checks the journal of kit
// calls, the messages shown and the windows left. NoCard and TwoCardDialog differ from Startup
// only in the card count they hand to the base constructor. A test passes its dialog handler to
// StartDemo, or queues it with modals_.Expect, before the action that opens the dialog, because a
// modal dialog holds the caller until something closes it. Texts and selections are copied out
// inside the handler and compared after the dialog has gone.
class NoCard : public OverlayTest {
protected:
    NoCard() : OverlayTest(0) {}
};

TEST_F(NoCard, SaysSoAndEnds) {
    // StartDemo gives false with no card at all; in the later tests a cancelled dialog and a
    // refused open both still give true.
    EXPECT_FALSE(StartDemo(CancelDialog()));
    EXPECT_EQ(modals_.Messages(), QStringList{QStringLiteral("Not found any card")});
    EXPECT_TRUE(demo_->Windows().empty());
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_OpenCard("), 0u);
}

class TwoCardDialog : public OverlayTest {
protected:
    TwoCardDialog() : OverlayTest(2) {}
};

TEST_F(TwoCardDialog, ListsTheCardsAndNamesTheEventOfTheSelection) {
    QStringList listed;
    QString title, first, second;
    // -2 is no index a combo box can report (its "nothing selected" is -1), so a handler that
    // never ran cannot look like a real answer.
    int selected = -2;
    EXPECT_TRUE(StartDemo([&](QWidget* modal) {
        title = modal->windowTitle();
        auto* list = modal->findChild<QComboBox*>(QStringLiteral("id1000"));
        auto* name = modal->findChild<QLineEdit*>(QStringLiteral("id1001"));
        ASSERT_NE(list, nullptr);
        ASSERT_NE(name, nullptr);
        for (int i = 0; i < list->count(); ++i) listed << list->itemText(i);
        selected = list->currentIndex();
        first = name->text();
        // The name is read on both sides of this change without returning to the event loop, so
        // the dialog has to update the edit within the index change itself.
        list->setCurrentIndex(1);
        second = name->text();
        CancelDialog()(modal);
    }));
    EXPECT_EQ(title, QStringLiteral("板卡选择(Card Select)"));
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Card 0"), QStringLiteral("Card 1")}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(first, QStringLiteral("Global Event 0"));
    EXPECT_EQ(second, QStringLiteral("Global Event 1"));
    // The card count is asked for before any other kit call, as the dialog's list depends on it.
    EXPECT_EQ(recorder_.Journal().Calls().front(), "Quarnel_GetTotalCardNumber(out)");
}

class Startup : public OverlayTest {};

// OK pressed from the event loop, so that the message box it opens is
// answered by the next handler.
void PressOkLater(QWidget* dialog) {
    if (auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("id1"))) {
        // A direct click would open the message box inside the current handler, before the caller
        // had queued the answer for it. The queued click runs only after the handler has returned.
        QMetaObject::invokeMethod(ok, &QAbstractButton::click, Qt::QueuedConnection);
    }
}

// Any modal other than a message box is left untouched. The click can be direct here, since the
// handler has nothing left to queue.
void AnswerMessage(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Ok)->click();
}

// The handlers form a chain: dialog with a blank name, message, dialog with no card selected,
// message, dialog cancelled. Each visit to the dialog queues the message's answer first and the
// next visit second, so the order of the Expect calls must follow the order in which the modals
// appear.
TEST_F(Startup, TheDialogsChecksKeepItOpen) {
    QStringList seen;
    EXPECT_TRUE(StartDemo([&](QWidget* modal) {
        seen << modal->windowTitle();
        // Spaces and a tab rather than an empty string: the check has to treat a name made only of
        // whitespace as empty.
        modal->findChild<QLineEdit*>(QStringLiteral("id1001"))->setText(QStringLiteral("  \t "));
        PressOkLater(modal);
        modals_.Expect(AnswerMessage);
        modals_.Expect([&](QWidget* again) {
            seen << again->windowTitle();
            // Index -1 clears the combo box's selection, which brings up the second message.
            again->findChild<QComboBox*>(QStringLiteral("id1000"))->setCurrentIndex(-1);
            PressOkLater(again);
            modals_.Expect(AnswerMessage);
            modals_.Expect([&](QWidget* last) {
                seen << last->windowTitle();
                CancelDialog()(last);
            });
        });
    }));
    ASSERT_TRUE(WaitFor([&] { return demo_->HasEnded(); }));
    EXPECT_EQ(modals_.Messages(), (QStringList{QStringLiteral("The event name can not be empty!"),
                                               QStringLiteral("A card must be selected!")}));
    const QString dialog = QStringLiteral("板卡选择(Card Select)");
    EXPECT_EQ(seen, (QStringList{dialog, dialog, dialog})) << "the dialog stayed after each message";
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_OpenCard("), 0u);
}

TEST_F(Startup, CancelEndsTheProgramHalfASecondLater) {
    QElapsedTimer clock;
    EXPECT_TRUE(StartDemo([&](QWidget* modal) {
        // The clock starts at the cancel, so the time taken to start the demo and show the dialog
        // does not count.
        clock.start();
        CancelDialog()(modal);
    }));
    ASSERT_TRUE(WaitFor([&] { return demo_->HasEnded(); }, 5000));
    // The bounds leave 100 ms below the half second and 1000 ms above it: an immediate end fails,
    // a slow machine still passes.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_LE(clock.elapsed(), 1500);
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_OpenCard("), 0u);
    EXPECT_TRUE(demo_->Windows().empty());
}

// No owner is started, so the one attempt to open card 0 is refused. The program then shows no
// message and no window, and ends by itself.
TEST_F(Startup, WithoutAnOwnerTheOpenIsRefusedSilently) {
    EXPECT_TRUE(StartDemo());
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_OpenCard(2, 0)"), 1u);
    EXPECT_TRUE(demo_->Windows().empty());
    EXPECT_TRUE(modals_.Messages().isEmpty());
    EXPECT_TRUE(WaitFor([&] { return demo_->HasEnded(); }, 5000));
}

TEST_F(Startup, TheCardWindow) {
    // The owner must hold the card before the demo starts, or the open is refused as in the test
    // above.
    const auto owner = StartOwner(0);
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(StartDemo());
    CMainFrame* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_OpenCard(2, 0)"), 1u);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("CgDemoVq8800 Card 0"));
    EXPECT_EQ(View()->EventName(), QStringLiteral("Global Event 0"));

    QStringList acting, shown;
    for (QAction* a : window->ToolBar()->actions()) {
        // Separators are actions too, but stand for no command, so they are kept out of both
        // lists.
        if (a->isSeparator()) continue;
        shown << a->objectName();
        if (a->isEnabled()) acting << a->objectName();
    }
    // The lists are compared whole, so this fixes the buttons' order as well as their presence.
    EXPECT_EQ(shown, (QStringList{"id57601", "id57635", "id57634", "id57637", "id57607", "id57664", "id32788"}));
    EXPECT_EQ(acting, (QStringList{"id57601", "id57664"}));
    // Cut, Copy, Paste and Print show their own pictures.
    const struct {
        int id;
        ToolIcon icon;
    } pictured[] = {
        {57635, ToolIcon::Cut}, {57634, ToolIcon::Copy}, {57637, ToolIcon::Paste}, {57607, ToolIcon::Print}};
    for (const auto& p : pictured) {
        // QIcon has no equality operator, so both icons are rendered at the same size and compared
        // as images.
        EXPECT_EQ(window->Command(p.id)->icon().pixmap(24).toImage(), ToolBarIcon(p.icon).pixmap(24).toImage()) << p.id;
    }

    QStringList disabled;
    // findChildren searches recursively, so the actions of submenus are collected as well.
    for (QMenu* menu : window->menuBar()->findChildren<QMenu*>()) {
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator() && !a->isEnabled()) disabled << a->objectName();
        }
    }
    for (const char* id : {"id32772", "id32779", "id32782", "id32783", "id32775"}) {
        // Only membership is checked; further disabled entries in the menus do not fail the test.
        EXPECT_TRUE(disabled.contains(QString::fromLatin1(id))) << id;
    }
    for (const int id : {57601, 32777, 32778, 32774, 32787, 32776}) {
        QAction* a = window->Command(id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_FALSE(a->associatedObjects().isEmpty()) << id << " is in the menu";
        EXPECT_TRUE(a->isEnabled()) << id;
    }
    // 32771 is bound to nothing of the window.
    QAction* another = window->Command(32771);
    ASSERT_NE(another, nullptr);
    // This passes only when the list is empty: an entry is never null, so each one found fails and
    // names the class that holds the action.
    for (QObject* o : another->associatedObjects())
        EXPECT_EQ(o, nullptr) << "bound to " << o->metaObject()->className();

    // The file dialog of Open speaks the interface's language.
    QStringList buttons;
    modals_.Expect(qn::demo::test::CancelKeepingButtons(&buttons));
    Trigger(57601);
    EXPECT_TRUE(qn::demo::test::NoneEnglish(buttons)) << buttons.join(QStringLiteral(", ")).toStdString();

    QString aboutTitle, aboutText;
    modals_.Expect([&](QWidget* modal) {
        aboutTitle = modal->windowTitle();
        // Without a label the text stays empty and the comparison below reports it, instead of a
        // null pointer being used here.
        if (auto* label = modal->findChild<QLabel*>()) aboutText = label->text();
        Press(1)(modal);
    });
    Trigger(57664);
    EXPECT_EQ(aboutTitle, QStringLiteral("关于"));
    EXPECT_EQ(aboutText, QStringLiteral("VQ8800字幕功能演示程序 版本1.0"));

    // Closing the window closes the card and ends the program.
    window->close();
    // The count is read straight after close() with no wait, so the card must be closed within
    // that call. The program's end may come later and is waited for.
    EXPECT_EQ(recorder_.Journal().Count("Quarnel_CloseCard(0)"), 1u);
    EXPECT_TRUE(WaitFor([&] { return demo_->HasEnded(); }, 5000));
}

}  // namespace
}  // namespace qn::demo::overlay::test
