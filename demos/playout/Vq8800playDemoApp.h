// The playout demo program ("Vq8800play Demo"): one window that drives one
// card through the kit. Start-up counts the cards, lets the user choose one,
// and opens the main window on it.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "demos/common/KitCalls.h"

namespace qn::demo::playout {

class CMainFrame;

// Where the demo keeps its settings (the recent files).
QString SettingsOrganisation();
QString SettingsApplication();

// The application object.
class CVq8800playDemoApp {
public:
    // `kit` serves every call of the program (the library's exports unless a
    // test gives its own) and must outlive the demo.
    explicit CVq8800playDemoApp(const KitCalls& kit);
    ~CVq8800playDemoApp();
    CVq8800playDemoApp(const CVq8800playDemoApp&) = delete;
    CVq8800playDemoApp& operator=(const CVq8800playDemoApp&) = delete;

    // Start-up, in a running application: initialises the component runtime,
    // counts the cards, shows the card choice and opens the main window on the
    // chosen card, taking `documentPath` (when not empty) as the document.
    // False when the program is to end: the runtime or the count failed, the
    // choice was cancelled, or the card did not open ("Card open failed!").
    bool Start(const QString& documentPath = QString());

    CMainFrame* Window() const { return window_.get(); }
    uint32_t CardIndex() const { return cardIndex_; }
    uint32_t CardCount() const { return cardCount_; }

private:
    const KitCalls& kit_;
    bool runtimeInitialised_ = false;
    uint32_t cardIndex_ = 0;
    uint32_t cardCount_ = 0;
    std::unique_ptr<CMainFrame> window_;
};

// The program: a widget application around CVq8800playDemoApp on the library's
// exports. Returns the exit code.
int RunPlayoutDemo(int argc, char** argv);

}  // namespace qn::demo::playout
