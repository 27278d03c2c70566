// The playout demo's test harness, in process on the offscreen platform with
// the real library on the simulated card.
//
// Each test case needs a process of its own (CTest starts one per case: the
// simulated machine is made once per process) and gets a namespace, a state and log folder, a HOME (the demo's
// settings) and a registry of its own, with the kit's modules registered by qn-regsvr. The program's kit calls go
// through a recorder (KitCallRecorder.h); modal dialogs and message boxes are answered from a timer on the active modal
// widget (ModalWatcher).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "demos/playout/AudioPage.h"
#include "demos/playout/MainWindow.h"
#include "demos/playout/PlayoutDemo.h"
#include "demos/playout/PlayoutView.h"
#include "demos/playout/PreviewWidget.h"
#include "demos/playout/SystemPage.h"
#include "tests/demos/common/KitCallRecorder.h"
#include "tests/support/CardHolder.h"
#include "tests/support/RegisteredModules.h"

// Test messages show the toolkit's texts as UTF-8.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* os) {
    *os << '{' << texts.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << '}';
}

namespace qn::demo::playout::test {

using qn::demo::test::KitCallRecorder;
using qn::demo::test::WindowArgument;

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
ModalWatcher::Handler ChooseCard(int position);
ModalWatcher::Handler CancelDialog();
ModalWatcher::Handler ChooseFile(const QString& path);

// Opens or closes a card in a helper process (tests/support/CardHolder.h),
// waiting as long as a busy machine may take; whether it succeeded.
bool HolderOpens(qn::test::CardHolder& holder, uint32_t mode, uint32_t card);
bool HolderCloses(qn::test::CardHolder& holder, uint32_t card);

// The kit's modules (absolute paths).
std::vector<std::string> KitModules();

class PlayoutTest : public ::testing::Test {
protected:
    // `cards`: QN_SIM_CARDS for the test's simulated machine.
    explicit PlayoutTest(unsigned cards = 1);
    ~PlayoutTest() override;
    void SetUp() override;
    void TearDown() override;

    // The program's start-up with the card list answered by `chooser`
    // (default: the first card, OK). True when the main window opened.
    bool StartDemo(ModalWatcher::Handler chooser = ChooseCard(0));
    // Closes the main window (its shut-down closes the card) and ends the program.
    void CloseDemo();

    MainWindow* Window() const { return demo_ ? demo_->Window() : nullptr; }
    PlayoutView* View() const { return Window() ? Window()->View() : nullptr; }
    uint32_t Card() const { return View() ? View()->CardIndex() : 0; }

    // A control of the view itself (not of its pages) by its id.
    template <typename T>
    T* Control(int id) const {
        for (T* w : View()->findChildren<T*>(QStringLiteral("id%1").arg(id))) {
            if (!InPages(w)) return w;
        }
        return nullptr;
    }
    template <typename T>
    T* SystemControl(int id) const {
        return View()->System()->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    template <typename T>
    T* AudioControl(int id) const {
        return View()->Audio()->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    // The text a control shows (edit, label or button).
    static QString Text(QWidget* w);
    // Clicks a button or check box of the view.
    void Click(int id);

    // The journal's calls, without the timers' polls (time code, states, input status).
    std::vector<std::string> Calls();
    // The calls after the first `skip`.
    std::vector<std::string> CallsSince(std::size_t skip) {
        std::vector<std::string> all = Calls();
        return skip >= all.size() ? std::vector<std::string>{}
                                  : std::vector<std::string>(all.begin() + skip, all.end());
    }
    // How the window of preview or bar `previewId` appears in the journal.
    std::string WindowOf(int previewId) const { return WindowArgument(View()->Preview(previewId)->Window()); }

    KitCallRecorder recorder_;
    ModalWatcher modals_;
    std::unique_ptr<qn::com::test::RegisteredModules> registry_;
    std::string folder_;
    std::unique_ptr<PlayoutDemo> demo_;

private:
    bool InPages(QWidget* w) const;
    unsigned cards_;
};

}  // namespace qn::demo::playout::test
