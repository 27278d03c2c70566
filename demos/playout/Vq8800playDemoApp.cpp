/*
 * Brings the playout demo up and takes it down again. RunPlayoutDemo makes the Qt application,
 * hands the first command-line argument to Start and enters the event loop only when Start
 * succeeds. Start goes through the COM runtime, the card count, the card choice and the main
 * window in that order, and gives up at the first step that fails. The destructor undoes this in
 * reverse, so the window and its card go before the runtime.
 */
#include "demos/playout/Vq8800playDemoApp.h"

#include <QApplication>
#include <QStringList>

#include "demos/common/DemoWidgets.h"
#include "demos/common/ToolkitTranslations.h"
#include "demos/playout/Dialogs.h"
#include "demos/playout/MainFrame.h"
#include "demos/playout/Vq8800playDemoView.h"
#include "platform/com/Runtime.h"

namespace qn::demo::playout {

QString SettingsOrganisation() { return QStringLiteral("应用程序向导生成的本地应用程序"); }
QString SettingsApplication() { return QStringLiteral("Vq8800playDemo"); }

CVq8800playDemoApp::CVq8800playDemoApp(const KitCalls& kit) : kit_(kit) {}

CVq8800playDemoApp::~CVq8800playDemoApp() {
    // The window's view closes the card before the window goes.
    window_.reset();
    if (runtimeInitialised_) OleUninitialize();
}

bool CVq8800playDemoApp::Start(const QString& documentPath) {
    if (FAILED(OleInitialize(nullptr))) return false;
    runtimeInitialised_ = true;
    QApplication::setOrganizationName(SettingsOrganisation());
    QApplication::setApplicationName(SettingsApplication());
    ChooseDemoFont();
    InstallToolkitTranslations();

    uint32_t count = 0;
    if (kit_.Quarnel_GetTotalCardNumber(&count) == 0) return false;
    cardCount_ = count;

    CSelectCardDlg choice(cardCount_);
    if (choice.exec() != QDialog::Accepted) return false;
    cardIndex_ = cardCount_ != 0 ? static_cast<uint32_t>(choice.Selected()) : 0;

    window_ = std::make_unique<CMainFrame>(kit_, cardIndex_, cardCount_);
    if (!window_->View()->InitialUpdate()) {
        window_.reset();
        return false;
    }
    // The view may have changed the card: with none installed, index 0 went in and card 1 comes
    // back.
    cardIndex_ = window_->View()->CardIndex();
    if (!documentPath.isEmpty()) window_->OpenDocument(documentPath);
    window_->FitToScreen();
    window_->show();
    return true;
}

int RunPlayoutDemo(int argc, char** argv) {
    QApplication application(argc, argv);
    // A file named on the command line is taken as the document.
    const QStringList arguments = QApplication::arguments();
    const QString document = arguments.size() > 1 ? arguments[1] : QString();
    // Declared after the application, so it is destroyed first, while Qt can still take down
    // widgets.
    CVq8800playDemoApp demo(LibraryKitCalls());
    if (!demo.Start(document)) return 0;
    return QApplication::exec();
}

}  // namespace qn::demo::playout
