// The overlay demo program ("CgDemoVq8800"): it lays graphics over the output
// of cards that another process owns. Each card window opens its card as
// overlay client; the windows live on the toolkit's thread, and each card's
// kit calls run on a worker thread of its own (WndThread.h). The program
// ends 500 ms after the last card window has gone (its worker joined, its
// card closed), or at once when no card is found.
#pragma once

#include <QObject>

#include <cstdint>
#include <vector>

#include "demos/common/KitCalls.h"

namespace qn::demo::overlay {

class CMainFrame;

class OverlayDemo : public QObject {
    Q_OBJECT

public:
    // `kit` serves every call (the library's exports unless a test gives its
    // own) and must outlive the demo.
    explicit OverlayDemo(const KitCalls& kit);
    ~OverlayDemo() override;

    // Counts the cards: none shows "Not found any card" and returns false (the
    // program ends). Else starts the first card window and returns true; the
    // program then runs until Ended.
    bool Start();
    // Starts one more card window: the card choice, then the client open
    // and the window. A cancelled choice or a refused open ends it silently.
    void StartCardWindow();

    const std::vector<CMainFrame*>& Windows() const { return windows_; }
    uint32_t CardCount() const { return cardCount_; }
    bool HasEnded() const { return ended_; }

    static constexpr int kEndDelayMs = 500;

signals:
    // The program is to end.
    void Ended();

private:
    void CardWindowEnded();
    void WindowClosed(CMainFrame* window);

    const KitCalls& kit_;
    uint32_t cardCount_ = 0;
    int running_ = 0;  // card windows starting or open
    std::vector<CMainFrame*> windows_;
    bool ended_ = false;
};

// The program: a widget application around OverlayDemo on the library's
// exports. Returns the exit code.
int RunOverlayDemo(int argc, char** argv);

}  // namespace qn::demo::overlay
