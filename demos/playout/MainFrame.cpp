/*
 * Sets up the main window around the demo's view: a scroll area, the menus, a tool bar, a status
 * bar and a list of recent files kept in the settings. Opening a document reads none of its
 * contents; it changes the window title and the recent list. OpenDocument is the common path for
 * the file dialog and the recent entries: it updates recent_, then saves it and redraws the menu.
 * The view is shut down both when the window closes and when it is destroyed.
 */
#include "demos/playout/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

#include "demos/common/DemoWidgets.h"
#include "demos/playout/Dialogs.h"
#include "demos/playout/Vq8800playDemoView.h"

namespace qn::demo::playout {

namespace {

// Where the framework keeps the recent files, as "File1" to "File4".
const char kRecentGroup[] = "Recent File List";

// The view's scroll area, whose size hint is the whole form's (a scroll
// area's own stops at about 36 by 24 lines of text).
class FormScrollArea : public QScrollArea {
public:
    // As the widget is resizable, the view fills a larger area, and scroll bars appear when the
    // area is smaller than the view's minimum.
    explicit FormScrollArea(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("viewArea"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
    }
    QSize sizeHint() const override {
        // Without a widget there is no form to measure, so the ordinary hint is used.
        if (widget() == nullptr) return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        // The larger of the two hints is taken in each direction, so a minimum above the preferred
        // size is respected. The frame is counted on both sides; with NoFrame it adds 0.
        return widget()->sizeHint().expandedTo(widget()->minimumSizeHint()) + QSize(frame, frame);
    }
};

}  // namespace

CMainFrame::CMainFrame(const KitCalls& kit, uint32_t cardIndex, uint32_t cardCount) {
    setObjectName(QStringLiteral("mainFrame"));
    viewArea_ = new FormScrollArea(this);
    view_ = new CVq8800playDemoView(kit, cardIndex, cardCount, viewArea_);
    viewArea_->setWidget(view_);
    setCentralWidget(viewArea_);

    // The tool bar has to exist before BuildMenus, which takes its toggle action and adds buttons
    // to it.
    toolBar_ = AddDockingToolBar(this);
    AddMessagePane(this);

    // The order matters: BuildMenus creates the recent actions, LoadRecent fills the list, and
    // ShowRecent then indexes the actions by position.
    BuildMenus();
    LoadRecent();
    ShowRecent();
    NewDocument();
}

// Covers a window destroyed without being closed. After a normal close this is the second call, so
// Shutdown has to tolerate being repeated. The view still exists here, as child widgets are
// deleted later, by the base class.
CMainFrame::~CMainFrame() { view_->Shutdown(); }

// Takes the whole form's size, cut to the free area of the screen. A hint of 1400 by 1100 on a
// free area of 1280 by 1000 gives 1280 by 1000, and the scroll area makes the rest reachable.
void CMainFrame::FitToScreen() {
    QSize size = sizeHint();
    if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size());
    resize(size);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    view_->Shutdown();
    event->accept();
}

// Creates each action once and adds the same object to the menu and the tool bar, so both share
// its icon, shortcut and handler.
void CMainFrame::BuildMenus() {
    QStyle* style = QApplication::style();
    auto* newAction = new QAction(style->standardIcon(QStyle::SP_FileIcon), QStringLiteral("新建(&N)"), this);
    newAction->setObjectName(QStringLiteral("id57600"));
    newAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    newAction->setStatusTip(QStringLiteral("建立新文档"));
    connect(newAction, &QAction::triggered, this, &CMainFrame::NewDocument);
    auto* openAction =
        new QAction(style->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("打开(&O)..."), this);
    openAction->setObjectName(QStringLiteral("id57601"));
    openAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    openAction->setStatusTip(QStringLiteral("打开现有文档"));
    connect(openAction, &QAction::triggered, this, &CMainFrame::ChooseDocument);
    auto* exitAction = new QAction(QStringLiteral("退出(&X)"), this);
    exitAction->setStatusTip(QStringLiteral("退出应用程序"));
    // Goes through close(), so leaving by the menu reaches closeEvent and shuts the view down just
    // as the window's close button does.
    connect(exitAction, &QAction::triggered, this, &CMainFrame::close);
    auto* aboutAction = new QAction(style->standardIcon(QStyle::SP_MessageBoxQuestion),
                                    QStringLiteral("关于 Vq8800play Demo(&A)..."), this);
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    aboutAction->setStatusTip(QStringLiteral("显示程序信息、版本号和版权"));
    connect(aboutAction, &QAction::triggered, this, &CMainFrame::ShowAbout);

    fileMenu_ = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    fileMenu_->addAction(newAction);
    fileMenu_->addAction(openAction);
    recentSeparator_ = fileMenu_->addSeparator();
    // A fixed set of hidden actions is made once; ShowRecent later fills and shows as many as
    // there are files. Each handler captures its position, not a path, so it opens whatever file
    // stands there when clicked.
    for (int i = 0; i < kRecentFiles; ++i) {
        auto* action = new QAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, i] {
            if (i < recent_.size()) OpenDocument(recent_[i]);
        });
        fileMenu_->addAction(action);
        recentActions_.push_back(action);
    }
    fileMenu_->addSeparator();
    fileMenu_->addAction(exitAction);

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    QAction* toolBarAction = toolBar_->toggleViewAction();
    toolBarAction->setText(QStringLiteral("工具栏(&T)"));
    viewMenu->addAction(toolBarAction);
    auto* statusAction = new QAction(QStringLiteral("状态栏(&S)"), this);
    statusAction->setCheckable(true);
    // Checked before the connection is made, so this first setting sends no signal to the status
    // bar.
    statusAction->setChecked(true);
    connect(statusAction, &QAction::toggled, statusBar(), &QStatusBar::setVisible);
    viewMenu->addAction(statusAction);

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    helpMenu->addAction(aboutAction);

    toolBar_->addAction(newAction);
    toolBar_->addAction(openAction);
    toolBar_->addSeparator();
    toolBar_->addAction(aboutAction);
}

void CMainFrame::SetDocumentTitle(const QString& title) { setWindowTitle(title + QStringLiteral(" - ") + DemoTitle()); }

void CMainFrame::NewDocument() { SetDocumentTitle(QStringLiteral("无标题")); }

void CMainFrame::ChooseDocument() {
    QFileDialog dialog(this, QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("所有文件 (*)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    OpenDocument(dialog.selectedFiles().front());
}

void CMainFrame::OpenDocument(const QString& path) {
    // The path may be a reference to an element of recent_, as it is when a recent entry is
    // clicked. It is copied into absolute before the list changes, and from then on absolute alone
    // is used. The absolute form also lets one file reached by different relative paths match a
    // single entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(absolute)) {
        // A file that has gone leaves the list.
        recent_.removeAll(absolute);
    } else {
        // Removing before prepending moves a known file to the front without a duplicate: opening
        // C in A, B, C, D gives C, A, B, D. A new file pushes the oldest off the end once the list
        // is full.
        recent_.removeAll(absolute);
        recent_.prepend(absolute);
        while (recent_.size() > kRecentFiles) recent_.removeLast();
        SetDocumentTitle(QFileInfo(absolute).fileName());
    }
    // Runs in both cases, so a removed file disappears from the settings and the menu as well.
    SaveRecent();
    ShowRecent();
}

void CMainFrame::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

// A missing or empty key is skipped and the rest move up: with File1 and File3 alone present, they
// become positions 0 and 1.
void CMainFrame::LoadRecent() {
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kRecentGroup));
    recent_.clear();
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString file = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!file.isEmpty()) recent_.push_back(file);
    }
}

void CMainFrame::SaveRecent() const {
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kRecentGroup));
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString key = QStringLiteral("File%1").arg(i);
        if (i <= recent_.size()) {
            settings.setValue(key, recent_[i - 1]);
        } else {
            // Deletes keys beyond the end of a list that has become shorter; otherwise the old
            // files would return at the next start.
            settings.remove(key);
        }
    }
}

// Brings the menu in line with recent_, and must run after each change to the list. Entries are
// numbered from 1, and the "&" makes that digit the access key.
void CMainFrame::ShowRecent() {
    for (int i = 0; i < kRecentFiles; ++i) {
        QAction* action = recentActions_[i];
        action->setVisible(i < recent_.size());
        if (i < recent_.size())
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(recent_[i]).fileName()));
    }
    // With no recent files the separator is hidden too, or two would stand next to each other.
    recentSeparator_->setVisible(!recent_.isEmpty());
}

}  // namespace qn::demo::playout
