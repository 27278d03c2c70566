// The playout demo's frame: the main view, a tool bar (New, Open, About) that
// docks on any side, a status bar with the message pane, and the File, View
// and Help menus. New and Open act on an empty document (it holds nothing);
// Open remembers the last four files in the settings. Closing the window
// shuts the view down (card closed) before any widget goes.
//
// The view sits in a scroll area: the window may be smaller than the form
// (a laptop's screen), and then the view scrolls to every control while the
// previews keep their pixel size.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "demos/common/KitCalls.h"

class QAction;
class QMenu;
class QScrollArea;
class QToolBar;

namespace qn::demo::playout {

class CVq8800playDemoView;

class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    CMainFrame(const KitCalls& kit, uint32_t cardIndex, uint32_t cardCount);
    ~CMainFrame() override;

    CVq8800playDemoView* View() const { return view_; }
    QScrollArea* ViewArea() const { return viewArea_; }
    QToolBar* ToolBar() const { return toolBar_; }

    // The size that shows the whole form, as far as the screen's room allows.
    void FitToScreen();

    // ---- the empty document
    void NewDocument();
    // Takes the file as the document (nothing is read) and puts it first in
    // the recent-file list.
    void OpenDocument(const QString& path);
    QStringList RecentFiles() const { return recent_; }
    static constexpr int kRecentFiles = 4;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void ChooseDocument();
    void ShowAbout();
    void LoadRecent();
    void SaveRecent() const;
    void ShowRecent();
    void SetDocumentTitle(const QString& title);

    CVq8800playDemoView* view_ = nullptr;
    QScrollArea* viewArea_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    QList<QAction*> recentActions_;
    QStringList recent_;
};

}  // namespace qn::demo::playout
