// The playout view's form: its controls, their layout and their connections.
// The start-up, the timer, the handlers and shut-down are in
// Vq8800playDemoViewActions.cpp.
#include "demos/playout/Vq8800playDemoView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "demos/playout/PreviewWidget.h"
#include "demos/playout/SystemDlg.h"

namespace qn::demo::playout {

namespace {

// The previews show half the output frame; each bar needs a row for each of
// its 16 segments.
constexpr int kPreviewWidth = 362;
// The picture is bound two pixels narrower than its widget, so 362 leaves 360 columns. Over 16
// segments, 288 rows give each segment 18 rows.
constexpr int kPreviewHeight = 288;
constexpr int kBarWidth = 16;

// Turns a control number into its object name, for example 1003 into "id1003". Named and
// PicturePanel both use it, so widgets of either kind can be found by the same pattern.
QString Id(int id) { return QStringLiteral("id%1").arg(id); }

// Hands back the pointer in its own type, so a control can be created, named and stored in one
// expression.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(Id(id));
    return widget;
}

// A width of 0 leaves the size to the layout, as the board information fields need; the time code
// passes 100 and stays fixed.
QLineEdit* ReadOnlyEdit(int id, QWidget* parent, int width) {
    auto* edit = Named(new QLineEdit(parent), id);
    edit->setReadOnly(true);
    if (width > 0) edit->setFixedWidth(width);
    return edit;
}

QFrame* Panel(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

}  // namespace

QString DemoTitle() { return QStringLiteral("Vq8800play Demo"); }

// Only stores its arguments and builds the widgets. The count is kept because InitialUpdate uses
// it to decide between opening with and without hardware.
CVq8800playDemoView::CVq8800playDemoView(const KitCalls& kit, uint32_t cardIndex, uint32_t cardCount, QWidget* parent)
    : QWidget(parent), kit_(kit), card_(cardIndex), cardCount_(cardCount) {
    BuildForm();
}

// Covers a view that is destroyed without the window's close having run. After a normal close
// cardOpened_ is already false and the call returns at once. The child widgets still exist here,
// since QWidget deletes them after this body, so the page pointers used by Shutdown are valid.
CVq8800playDemoView::~CVq8800playDemoView() { Shutdown(); }

// Finds a picture or bar by the control number BuildForm gave it; a number that belongs to neither
// yields null.
PreviewWidget* CVq8800playDemoView::Preview(int id) const {
    switch (id) {
        case 1005:
            return outputPicture_;
        case 1006:
            return inputPicture_;
        case 1098:
            return outputLeft_;
        case 1099:
            return outputRight_;
        case 1100:
            return inputLeft_;
        case 1101:
            return inputRight_;
        default:
            return nullptr;
    }
}

// Hands its widgets back through the pointer arguments, which must all be non-null. The check box
// row comes back empty, because the output side needs three boxes and the input side two;
// BuildForm fills it. The panel and the widgets in it belong to the view through Qt's parent
// chain.
QFrame* CVq8800playDemoView::PicturePanel(PanelIds ids, PreviewWidget** picture, PreviewWidget** left,
                                          PreviewWidget** right, QHBoxLayout** checks) {
    QFrame* panel = Panel(this);
    auto* grid = new QGridLayout(panel);
    *picture = new PreviewWidget(Id(ids.picture), kPreviewWidth, kPreviewHeight, QString(), panel);
    *left = new PreviewWidget(Id(ids.left), kBarWidth, kPreviewHeight, QStringLiteral("左声道"), panel);
    *right = new PreviewWidget(Id(ids.right), kBarWidth, kPreviewHeight, QStringLiteral("右声道"), panel);
    grid->addWidget(*picture, 0, 0);
    grid->addWidget(*left, 0, 1);
    grid->addWidget(*right, 0, 2);
    *checks = new QHBoxLayout;
    // Row 1, spanning all three columns, so the boxes run beneath the picture and both bars.
    grid->addLayout(*checks, 1, 0, 1, 3);
    return panel;
}

// Creates every control except the tab pages, which BuildPages adds once the card is open.
// Controls that are needed again later go into members; the others stay local and live on through
// their Qt parent. The kit calls in the connections below run only on a click, so building the
// form needs no open card.
void CVq8800playDemoView::BuildForm() {
    auto* layout = new QVBoxLayout(this);

    // The file line: the path only shows what was chosen; what is typed into
    // it is never read.
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("文件名："), this));
    fileName_ = Named(new QLineEdit(this), 1000);
    fileRow->addWidget(fileName_, 1);
    auto* browse = Named(new QPushButton(QStringLiteral("浏览"), this), 1002);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);

    auto* controlRow = new QHBoxLayout;
    play_ = Named(new QPushButton(QStringLiteral("播放"), this), 1003);
    auto* stop = Named(new QPushButton(QStringLiteral("停止"), this), 1007);
    auto* switchButton = Named(new QPushButton(QStringLiteral("切换"), this), 1004);
    controlRow->addWidget(play_);
    controlRow->addWidget(stop);
    controlRow->addWidget(switchButton);
    controlRow->addSpacing(12);
    controlRow->addWidget(new QLabel(QStringLiteral("时间码:"), this));
    timeCode_ = ReadOnlyEdit(1008, this, 100);
    // Stands until the first Tick overwrites it with the card's time code.
    timeCode_->setText(QStringLiteral("00:00:00:00"));
    controlRow->addWidget(timeCode_);
    controlRow->addWidget(new QLabel(QStringLiteral("在播:"), this));
    onAirState_ = Named(new QLabel(QStringLiteral("空"), this), 1058);
    controlRow->addWidget(onAirState_);
    controlRow->addWidget(new QLabel(QStringLiteral("待播:"), this));
    cuedState_ = Named(new QLabel(QStringLiteral("空"), this), 1065);
    controlRow->addWidget(cuedState_);
    controlRow->addStretch(1);
    rate_ = Named(new QLineEdit(this), 1018);
    rate_->setFixedWidth(60);
    auto* setRate = Named(new QPushButton(QStringLiteral("设置速率"), this), 1017);
    controlRow->addWidget(rate_);
    controlRow->addWidget(setRate);
    layout->addLayout(controlRow);

    // Output and input pictures with their bars.
    auto* pictures = new QHBoxLayout;
    // Both rows are created by PicturePanel; they must not be used before the two calls below.
    QHBoxLayout* outputChecks = nullptr;
    QHBoxLayout* inputChecks = nullptr;
    // The numbers are picture, left bar, right bar, in the order of PanelIds, and must match the
    // cases in Preview.
    QFrame* output = PicturePanel({1005, 1098, 1099}, &outputPicture_, &outputLeft_, &outputRight_, &outputChecks);
    QFrame* input = PicturePanel({1006, 1100, 1101}, &inputPicture_, &inputLeft_, &inputRight_, &inputChecks);
    outputPreview_ = Named(new QCheckBox(QStringLiteral("输出视频预览"), output), 1077);
    outputBarsInPicture_ = Named(new QCheckBox(QStringLiteral("音量显示"), output), 1097);
    safeMargins_ = Named(new QCheckBox(QStringLiteral("安全框显示"), output), 1114);
    inputPreview_ = Named(new QCheckBox(QStringLiteral("输入视频预览"), input), 1078);
    inputBarsInPicture_ = Named(new QCheckBox(QStringLiteral("音量显示"), input), 1124);
    for (QCheckBox* check : {outputPreview_, outputBarsInPicture_, safeMargins_}) outputChecks->addWidget(check);
    for (QCheckBox* check : {inputPreview_, inputBarsInPicture_}) inputChecks->addWidget(check);
    outputChecks->addStretch(1);
    inputChecks->addStretch(1);
    pictures->addWidget(output);
    pictures->addWidget(input);

    // Board information and the switches.
    auto* side = new QVBoxLayout;
    auto* board = new QFormLayout;
    serial_ = ReadOnlyEdit(1014, this, 0);
    fpgaVersion_ = ReadOnlyEdit(1015, this, 0);
    boardVersion_ = ReadOnlyEdit(1016, this, 0);
    board->addRow(QStringLiteral("序列号:"), serial_);
    board->addRow(QStringLiteral("FPGA版本:"), fpgaVersion_);
    board->addRow(QStringLiteral("板卡版本:"), boardVersion_);
    side->addLayout(board);
    analyseFile_ = Named(new QCheckBox(QStringLiteral("分析文件"), this), 1079);
    dvdSubPicture_ = Named(new QCheckBox(QStringLiteral("DVD字幕使能"), this), 1080);
    writeCard_ = Named(new QCheckBox(QStringLiteral("板卡输出使能"), this), 1081);
    writeLog_ = Named(new QCheckBox(QStringLiteral("日志输出使能"), this), 1082);
    for (QCheckBox* check : {analyseFile_, dvdSubPicture_, writeCard_, writeLog_}) side->addWidget(check);
    auto* logRow = new QHBoxLayout;
    logName_ = Named(new QLineEdit(this), 1026);
    auto* setLog = Named(new QPushButton(QStringLiteral("日志设置"), this), 1027);
    logRow->addWidget(logName_, 1);
    logRow->addWidget(setLog);
    side->addLayout(logRow);
    auto* restore = Named(new QPushButton(QStringLiteral("恢复缺省配置"), this), 2);
    side->addWidget(restore);
    // The board's register test: shown, bound to nothing.
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Test"), this), 1009));
    for (int id = 1010; id <= 1013; ++id) {
        auto* edit = Named(new QLineEdit(this), id);
        edit->setFixedWidth(56);
        testRow->addWidget(edit);
    }
    side->addLayout(testRow);
    side->addStretch(1);
    pictures->addLayout(side);
    layout->addLayout(pictures);

    tabs_ = Named(new QTabWidget(this), 1001);
    // A floor for the still empty tabs; BuildPages raises it if the pages need more.
    tabs_->setMinimumHeight(240);
    layout->addWidget(tabs_, 1);

    connect(browse, &QPushButton::clicked, this, &CVq8800playDemoView::Browse);
    connect(play_, &QPushButton::clicked, this, &CVq8800playDemoView::PlayPause);
    connect(stop, &QPushButton::clicked, this, &CVq8800playDemoView::StopPlayback);
    connect(switchButton, &QPushButton::clicked, this, &CVq8800playDemoView::Switch);
    connect(setRate, &QPushButton::clicked, this, &CVq8800playDemoView::SetRate);
    // The boxes use clicked, which Qt emits for the user's action but not for setChecked.
    // InitialUpdate can therefore set the boxes without running these handlers, and has to make
    // the kit calls it wants itself. With toggled, each of its setChecked calls that changes a box
    // would also reach the kit. Preview index 0 is the output and 1 the input.
    connect(outputPreview_, &QCheckBox::clicked, this, [this](bool on) {
        on ? kit_.Quarnel_EnableVideoPreviewWindow(0, card_) : kit_.Quarnel_DisableVideoPreviewWindow(0, card_);
    });
    connect(inputPreview_, &QCheckBox::clicked, this, [this](bool on) {
        on ? kit_.Quarnel_EnableVideoPreviewWindow(1, card_) : kit_.Quarnel_DisableVideoPreviewWindow(1, card_);
    });
    // Checked draws the bars over the preview picture; unchecked sends them back to their own
    // widgets.
    connect(outputBarsInPicture_, &QCheckBox::clicked, this, [this](bool inPicture) { OutputBars(inPicture); });
    connect(inputBarsInPicture_, &QCheckBox::clicked, this, [this](bool inPicture) { InputBars(inPicture); });
    connect(safeMargins_, &QCheckBox::clicked, this, [this](bool on) {
        on ? kit_.Quarnel_EnableShowSafeMargins(card_) : kit_.Quarnel_DisableShowSafeMargins(card_);
    });
    // Only records the choice. Browse reads it for the next chosen file, so a file that is already
    // open is not affected.
    connect(analyseFile_, &QCheckBox::clicked, this, [this](bool on) { analyse_ = on ? 1 : 0; });
    // The setting is kept in the switcher rather than in the view, and Browse reads it back from
    // there before it opens a file. There is no switcher until InitialUpdate has opened the card,
    // hence the check.
    connect(dvdSubPicture_, &QCheckBox::clicked, this, [this](bool on) {
        if (switcher_ != nullptr) switcher_->SetDvdSubPicture(on ? 1 : 0);
    });
    connect(writeCard_, &QCheckBox::clicked, this, [this](bool on) {
        on ? kit_.Quarnel_SetPlayBackWriteCardEnable(card_) : kit_.Quarnel_SetPlayBackWriteCardDisable(card_);
    });
    connect(writeLog_, &QCheckBox::clicked, this, [this](bool on) { kit_.Quarnel_SetWriteFlag(on ? 1 : 0, card_); });
    // The typed name reaches the kit only through this button. The local string keeps the
    // characters alive for the length of the call.
    connect(setLog, &QPushButton::clicked, this, [this] {
        const std::wstring name = logName_->text().toStdWString();
        kit_.Quarnel_SetWriteLogFileName(name.c_str(), card_);
    });
    // The page exists only after BuildPages, and the button is there from the start, so the
    // pointer is checked.
    connect(restore, &QPushButton::clicked, this, [this] {
        if (system_ != nullptr) system_->RestoreDefaults();
    });
    // Connected here, but silent until InitialUpdate starts the timer on an open card.
    connect(&timer_, &QTimer::timeout, this, &CVq8800playDemoView::Tick);
}

}  // namespace qn::demo::playout
