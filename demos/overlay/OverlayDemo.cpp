/*
 * Runs the demo from card count to exit: a choice dialog, then an opened card with its window.
 * running_ counts choices and windows together, and when it falls to zero a delayed check emits
 * Ended, which quits the application.
 */
#include "demos/overlay/OverlayDemo.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

#include "demos/common/DemoWidgets.h"
#include "demos/common/ToolkitTranslations.h"
#include "demos/overlay/MainFrame.h"
#include "demos/overlay/Dialogs.h"

namespace qn::demo::overlay {

namespace {

constexpr uint32_t kOpenAsClient = 2;

}  // namespace

OverlayDemo::OverlayDemo(const KitCalls& kit) : kit_(kit) {}

OverlayDemo::~OverlayDemo() {
    // Each window's close ends its worker and closes its card.
    const std::vector<CMainFrame*> windows = windows_;
    // Iterates over a copy because close calls WindowClosed, which erases the window from
    // windows_.
    for (CMainFrame* w : windows) {
        w->close();
        delete w;
    }
}

bool OverlayDemo::Start() {
    ChooseDemoFont();
    InstallToolkitTranslations();
    // If the call leaves count unwritten, one card is assumed.
    uint32_t count = 1;
    kit_.Quarnel_GetTotalCardNumber(&count);  // its result is not looked at
    cardCount_ = count;
    if (cardCount_ == 0) {
        QMessageBox box(QMessageBox::Information, ProgramName(), QStringLiteral("Not found any card"), QMessageBox::Ok);
        box.exec();
        return false;
    }
    StartCardWindow();
    return true;
}

void OverlayDemo::StartCardWindow() {
    // Counted before the dialog opens, so an open choice keeps the demo running; each early return
    // below gives the count back.
    ++running_;
    CCardDlg choice(cardCount_);
    if (choice.exec() != QDialog::Accepted) {
        CardWindowEnded();
        return;
    }
    const auto card = static_cast<uint32_t>(choice.Selected());
    if (kit_.Quarnel_OpenCard(kOpenAsClient, card) == 0) {
        CardWindowEnded();
        return;
    }
    auto* window = new CMainFrame(
        kit_, card, choice.EventName(), [this] { StartCardWindow(); }, [this](CMainFrame* w) { WindowClosed(w); });
    windows_.push_back(window);
    window->show();
}

void OverlayDemo::WindowClosed(CMainFrame* window) {
    const auto it = std::find(windows_.begin(), windows_.end(), window);
    if (it == windows_.end()) return;
    windows_.erase(it);
    window->deleteLater();
    CardWindowEnded();
}

void OverlayDemo::CardWindowEnded() {
    if (--running_ > 0) return;
    // The count is checked again after the delay, because a window started meanwhile must keep the
    // demo alive; ended_ lets the signal out once.
    QTimer::singleShot(kEndDelayMs, this, [this] {
        if (running_ > 0 || ended_) return;
        ended_ = true;
        emit Ended();
    });
}

int RunOverlayDemo(int argc, char** argv) {
    QApplication application(argc, argv);
    // Otherwise Qt would quit by itself when the last window closes, even if another card choice
    // follows within the delay; Ended decides instead.
    QApplication::setQuitOnLastWindowClosed(false);
    OverlayDemo demo(LibraryKitCalls());
    QObject::connect(&demo, &OverlayDemo::Ended, &application, &QApplication::quit, Qt::QueuedConnection);
    if (!demo.Start()) return 0;
    return QApplication::exec();
}

}  // namespace qn::demo::overlay
