// A card window of the overlay demo, "CgDemoVq8800 Card %d": the client view
// (ChildView.h), a tool bar (Open, Cut, Copy, Paste, Print, About and 32788, of
// which only Open and About act) that docks on any side, a status bar with
// the message pane, and the menu of the view's commands. Command 32771 starts
// one more card window; nothing in the window reaches it (tests trigger its
// action, "id32771"). Closing the window ends the view's worker and closes the card.
#pragma once

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>

#include "demos/common/KitCalls.h"

class QAction;
class QToolBar;

namespace qn::demo::overlay {

class CChildView;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // `startAnother` serves command 32771; `closed` is told once the card is closed.
    CMainFrame(const KitCalls& kit, uint32_t card, const QString& eventName, std::function<void()> startAnother,
               std::function<void(CMainFrame*)> closed);
    ~CMainFrame() override;

    CChildView* View() const { return view_; }
    QToolBar* ToolBar() const { return toolBar_; }
    // An action of the window by its command number.
    QAction* Command(int id) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* AddCommand(int id, const QString& text, bool enabled);
    void BuildMenus();
    void ShowAbout();

    CChildView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::function<void()> startAnother_;
    std::function<void(CMainFrame*)> closed_;
    bool ended_ = false;
};

}  // namespace qn::demo::overlay
