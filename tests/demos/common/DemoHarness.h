// What the demo programs' tests share: the widget application of the test
// process (on the offscreen platform unless the process was given another),
// bounded waits that keep the events flowing, the answering of modal widgets,
// the card helper process, a fixture that gives each test case a simulated
// machine of its own, and the glyph check of a window's texts.
//
// Each test case needs a process of its own (CTest starts one per case: the
// simulated machine is made once per process) and gets a namespace, a state and
// log folder and a HOME (the demos' settings) of its own. The program's kit
// calls go through a recorder (KitCallRecorder.h); modal dialogs and message
// boxes are answered from a timer on the active modal widget (ModalWatcher).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>

#include "tests/demos/common/KitCallRecorder.h"
#include "tests/support/CardHolder.h"

// Test messages show the toolkit's texts as UTF-8.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* os) {
    if (texts.isEmpty()) {
        *os << "{}";
        return;
    }
    *os << '{' << texts.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << '}';
}

namespace qn::demo::test {

// Polls `done` (processing the window's events) for at most `ms` of real time.
bool WaitFor(const std::function<bool()>& done, int ms = 10000);

// Answers modal widgets as they come: each one goes to the next handler the
// test queued; without one a message box is answered with OK and any other
// dialog is cancelled (and counted as unexpected). The texts of all message
// boxes are kept.
class ModalWatcher : public QObject {
public:
    using Handler = std::function<void(QWidget*)>;
    ModalWatcher();
    void Expect(Handler handler) { handlers_.push_back(std::move(handler)); }
    QStringList Messages() const { return messages_; }
    QStringList Unexpected() const { return unexpected_; }
    std::size_t Pending() const { return handlers_.size(); }
    void ForgetMessages() { messages_.clear(); }

private:
    void Poll();
    QTimer timer_;
    QPointer<QWidget> handled_;
    std::deque<Handler> handlers_;
    QStringList messages_;
    QStringList unexpected_;
};

// Handlers for the usual modal widgets.
ModalWatcher::Handler CancelDialog();
// Cancels the dialog after keeping the texts of its buttons (ButtonBoxTexts, below) in `*buttons`.
ModalWatcher::Handler CancelKeepingButtons(QStringList* buttons);
ModalWatcher::Handler ChooseFile(const QString& path);
// Several files of one folder chosen in a file dialog that takes several.
ModalWatcher::Handler ChooseFiles(const QStringList& paths);

// The texts of a dialog's buttons in its button boxes (a file dialog's Open
// and Cancel, a message box's OK), mnemonics taken out.
QStringList ButtonBoxTexts(QWidget* dialog);
// Whether every one of `texts` is there and not English: each holds a
// character outside ASCII.
bool NoneEnglish(const QStringList& texts);

// Opens or closes a card in a helper process (tests/support/CardHolder.h),
// waiting as long as a busy machine may take; whether it succeeded.
bool HolderOpens(qn::test::CardHolder& holder, uint32_t mode, uint32_t card);
bool HolderCloses(qn::test::CardHolder& holder, uint32_t card);

// The characters of the texts of a window and its widgets (menus included)
// that have no glyph in the font the widget uses, as "U+xxxx in "text"";
// `checked` counts the characters looked at.
QStringList MissingGlyphs(QWidget* window, int* checked);

class DemoTest : public ::testing::Test {
protected:
    // `cards`: QN_SIM_CARDS for the test's simulated machine.
    explicit DemoTest(unsigned cards = 1) : cards_(cards) {}
    void SetUp() override;
    void TearDown() override;

    KitCallRecorder recorder_;
    ModalWatcher modals_;
    std::string folder_;

private:
    unsigned cards_;
};

}  // namespace qn::demo::test
