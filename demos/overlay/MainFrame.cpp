/*
 * Assembles a card window around its view and connects menu and tool bar actions to the view's
 * commands. Each action is a child of the window, named "id" plus its number, so Command can find
 * it whether or not a menu shows it. Closing takes one path: the view's worker is shut down first,
 * then the owner is told through the closed callback, which may arrange the window's deletion. The
 * destructor repeats the shutdown for a window deleted without being closed.
 */
#include "demos/overlay/MainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include "demos/common/DemoWidgets.h"
#include "demos/overlay/ChildView.h"
#include "demos/overlay/Dialogs.h"
#include "demos/overlay/ToolBarIcons.h"

namespace qn::demo::overlay {

namespace {

// The framework's command numbers.
constexpr int kOpen = 57601;
constexpr int kCut = 57635;
constexpr int kCopy = 57634;
constexpr int kPaste = 57637;
constexpr int kPrint = 57607;
constexpr int kAbout = 57664;
constexpr int kExit = 57665;
// The program's own.
constexpr int kAnotherCard = 32771;
constexpr int kToolBarButton = 32788;
constexpr int kClear = 32777;
constexpr int kSpeedTest = 32778;
constexpr int kColorBar = 32774;
constexpr int kCharacterDisplay = 32787;
constexpr int kVideoMove = 32776;

}  // namespace

CMainFrame::CMainFrame(const KitCalls& kit, uint32_t card, const QString& eventName, std::function<void()> startAnother,
                       std::function<void(CMainFrame*)> closed)
    : startAnother_(std::move(startAnother)), closed_(std::move(closed)) {
    setObjectName(QStringLiteral("cardFrame"));
    view_ = new CChildView(kit, card, eventName, this);
    setCentralWidget(view_);

    toolBar_ = AddDockingToolBar(this);
    AddMessagePane(this);

    // The view and the tool bar must exist before this call, which connects to the one and fills
    // the other.
    BuildMenus();
    setWindowTitle(QStringLiteral("CgDemoVq8800 Card %1").arg(card));
    resize(760, 480);
}

// The view is a child widget, deleted later by the base class, so it is still alive here.
CMainFrame::~CMainFrame() { view_->Shutdown(); }

// Gives null for a number without an action.
QAction* CMainFrame::Command(int id) const { return findChild<QAction*>(QStringLiteral("id%1").arg(id)); }

// The window as parent owns the action and lets findChild reach it; the id must be unique in the
// window, or Command finds only one of the actions.
QAction* CMainFrame::AddCommand(int id, const QString& text, bool enabled) {
    auto* action = new QAction(text, this);
    action->setObjectName(QStringLiteral("id%1").arg(id));
    action->setEnabled(enabled);
    return action;
}

void CMainFrame::BuildMenus() {
    QStyle* style = QApplication::style();
    QAction* open = AddCommand(kOpen, QStringLiteral("打开文件(&Open File)"), true);
    open->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, view_, &CChildView::OpenPictures);
    QAction* exit = AddCommand(kExit, QStringLiteral("退出(&X)"), true);
    // Exit goes through close, so it ends the card by the same closeEvent as the title bar's
    // button.
    connect(exit, &QAction::triggered, this, &CMainFrame::close);

    QAction* clear = AddCommand(kClear, QStringLiteral("清屏(Board Clear)"), true);
    connect(clear, &QAction::triggered, view_, &CChildView::ClearBoard);
    QAction* speed = AddCommand(kSpeedTest, QStringLiteral("写屏速度测试(Board Speed Test)"), true);
    connect(speed, &QAction::triggered, view_, &CChildView::SpeedTest);
    QAction* bars = AddCommand(kColorBar, QStringLiteral("彩条(Color bar)"), true);
    connect(bars, &QAction::triggered, view_, &CChildView::ColorBars);
    QAction* caption = AddCommand(kCharacterDisplay, QStringLiteral("字幕显示(Character Display)"), true);
    connect(caption, &QAction::triggered, view_, &CChildView::CharacterDisplay);
    QAction* move = AddCommand(kVideoMove, QStringLiteral("动态效果(Video Move)"), true);
    connect(move, &QAction::triggered, view_, &CChildView::VideoMove);

    QAction* about = AddCommand(kAbout, QStringLiteral("关于演示程序(&About Demo)"), true);
    about->setIcon(style->standardIcon(QStyle::SP_MessageBoxQuestion));
    connect(about, &QAction::triggered, this, &CMainFrame::ShowAbout);

    // The window's ownership alone keeps this action; with an empty callback, triggering it does
    // nothing.
    QAction* another = AddCommand(kAnotherCard, QString(), true);
    connect(another, &QAction::triggered, this, [this] {
        if (startAnother_) startAnother_();
    });

    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(open);
    file->addSeparator();
    file->addAction(exit);

    QMenu* board = menuBar()->addMenu(QStringLiteral("功能(&B)"));
    for (QAction* a : {clear, speed, bars, caption, move}) board->addAction(a);
    board->addSeparator();
    // Items without a handler, shown disabled.
    const struct {
        int id;
        const char* text;
    } unbound[] = {{32772, "硬件滚屏(Hardware Move)"},
                   {32779, "视频取样(Sample video)"},
                   {32782, "板卡设置(&Board Setup)"},
                   {32783, "板卡信息(Board Information)"},
                   {32775, "用户数据(User Data)"}};
    // The texts are char literals holding Chinese characters, so they are decoded as UTF-8
    // explicitly.
    for (const auto& item : unbound) board->addAction(AddCommand(item.id, QString::fromUtf8(item.text), false));

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    help->addAction(about);

    // The tool bar: only Open and About have handlers.
    const auto disabled = [this](int id, const QString& text, const QIcon& icon) {
        // These actions are made for the tool bar alone and connect to nothing; false keeps them
        // greyed out.
        QAction* a = AddCommand(id, text, false);
        a->setIcon(icon);
        return a;
    };
    // Open and About are the same action objects as in the menus, so text, icon and enabled state
    // stay alike in both places.
    toolBar_->addAction(open);
    toolBar_->addSeparator();
    toolBar_->addAction(disabled(kCut, QStringLiteral("剪切"), ToolBarIcon(ToolIcon::Cut)));
    toolBar_->addAction(disabled(kCopy, QStringLiteral("复制"), ToolBarIcon(ToolIcon::Copy)));
    toolBar_->addAction(disabled(kPaste, QStringLiteral("粘贴"), ToolBarIcon(ToolIcon::Paste)));
    toolBar_->addSeparator();
    toolBar_->addAction(disabled(kPrint, QStringLiteral("打印"), ToolBarIcon(ToolIcon::Print)));
    toolBar_->addAction(about);
    toolBar_->addAction(
        disabled(kToolBarButton, QString(), QApplication::style()->standardIcon(QStyle::SP_TitleBarContextHelpButton)));
}

void CMainFrame::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    event->accept();
    // A window can get more than one close event; only the first shuts down and reports.
    if (ended_) return;
    // Set before the callback, so a close made from inside it returns above.
    ended_ = true;
    view_->Shutdown();
    if (closed_) closed_(this);
}

}  // namespace qn::demo::overlay
