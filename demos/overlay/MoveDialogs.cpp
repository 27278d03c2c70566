/*
 * Runs the caption and motion dialogs against the card's worker, which they use but do not own.
 * The caption goes out as one rendered frame after a short pause. The motion dialog translates its
 * controls into calls on an AreaMover: direction, object, step and picture each have their own
 * call. That mover is created near the end of the constructor, after the handlers that use it are
 * connected, and it is closed when the dialog ends and again on destruction.
 */
#include "demos/overlay/MoveDialogs.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "demos/common/StepScrollBar.h"
#include "demos/common/tga/TgaReader.h"
#include "demos/overlay/ChildView.h"
#include "demos/overlay/caption/CaptionText.h"
#include "platform/os/Os.h"

namespace qn::demo::overlay {

namespace {

constexpr uint32_t kCaptionSettleMs = 100;

QRadioButton* Radio(QWidget* parent, int id, const QString& text) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QStringLiteral("id%1").arg(id));
    return button;
}

QPushButton* Button(QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("id%1").arg(id));
    // In a dialog push buttons are auto-default and Enter would press one; this turns that off.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CCharacterDisplay::CCharacterDisplay(CWndThread& worker, QWidget* parent) : QDialog(parent), worker_(worker) {
    setWindowTitle(QStringLiteral("Character Display"));
    auto* layout = new QVBoxLayout(this);
    QPushButton* show = Button(this, 1100, QStringLiteral("显示字幕"));
    connect(show, &QPushButton::clicked, this, &CCharacterDisplay::ShowCaption);
    layout->addWidget(show);
    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* ok = Button(this, 1, QStringLiteral("确定"));
    QPushButton* cancel = Button(this, 2, QStringLiteral("取消"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
}

void CCharacterDisplay::ShowCaption() {
    std::vector<uint32_t> frame = caption::RenderCaptionFrame();
    // The frame is rendered before the pause is handed to the worker, so the 100 ms do not include
    // drawing; Run must come before Publish to keep the pause ahead of the frame.
    worker_.Run([] { qn::os::Sleep(kCaptionSettleMs); });
    worker_.Publish(std::move(frame));
}

CPictureAreaMove::CPictureAreaMove(const KitCalls& kit, uint32_t card, const QString& eventName, CWndThread& worker,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Video Area Move"));
    auto* layout = new QVBoxLayout(this);

    auto* directions = new QGroupBox(this);
    auto* grid = new QGridLayout(directions);
    auto* directionGroup = new QButtonGroup(this);
    const struct {
        int id;
        const char* text;
        MoveDirection direction;
        int row, column;
    } buttons[] = {{1039, "UP", MoveDirection::Up, 0, 1},
                   {1037, "LEFT", MoveDirection::Left, 1, 0},
                   {1041, "STOP", MoveDirection::Stop, 1, 1},
                   {1038, "RIGHT", MoveDirection::Right, 1, 2},
                   {1040, "DOWN", MoveDirection::Down, 2, 1}};
    QRadioButton* stop = nullptr;
    for (const auto& b : buttons) {
        QRadioButton* radio = Radio(directions, b.id, QString::fromLatin1(b.text));
        directionGroup->addButton(radio);
        grid->addWidget(radio, b.row, b.column);
        // Copied so that the handler keeps its own value once the table is gone with the
        // constructor.
        const MoveDirection direction = b.direction;
        // mover_ is still null here; the lambda reads it only when a click arrives, after the
        // constructor.
        connect(radio, &QRadioButton::clicked, this, [this, direction] { mover_->SetDirection(direction); });
        if (b.direction == MoveDirection::Stop) stop = radio;
    }
    // The table has a Stop entry, so stop is set. setChecked emits toggled but not clicked, so no
    // handler touches the mover, which is still null.
    stop->setChecked(true);
    layout->addWidget(directions);

    auto* objects = new QGroupBox(QStringLiteral("对象选择"), this);
    auto* objectRow = new QHBoxLayout(objects);
    // Radio buttons with one parent exclude each other by themselves, so this pair needs no button
    // group and leaves the directions alone.
    QRadioButton* picture = Radio(objects, 1102, QStringLiteral("图片"));
    QRadioButton* text = Radio(objects, 1103, QStringLiteral("文本"));
    connect(picture, &QRadioButton::clicked, this, [this] { mover_->SetObject(MoveObject::Picture); });
    connect(text, &QRadioButton::clicked, this, [this] { mover_->SetObject(MoveObject::Text); });
    objectRow->addWidget(picture);
    objectRow->addWidget(text);
    picture->setChecked(true);
    layout->addWidget(objects);

    speed_ = new QScrollBar(Qt::Horizontal, this);
    speed_->setObjectName(QStringLiteral("id1043"));
    speed_->setRange(static_cast<int>(kMinMoveStep), static_cast<int>(kMaxMoveStep));
    speed_->setSingleStep(1);
    speed_->setPageStep(4);
    speed_->setValue(static_cast<int>(kMinMoveStep));
    speedLabel_ = new QLabel(QStringLiteral("Speed Sel"), this);
    speedLabel_->setObjectName(QStringLiteral("id1044"));
    layout->addWidget(speedLabel_);
    layout->addWidget(speed_);
    StepOnly(speed_, [this](int step) { ShowSpeed(step); });

    auto* row = new QHBoxLayout;
    QPushButton* open = Button(this, 1042, QStringLiteral("Open File"));
    connect(open, &QPushButton::clicked, this, &CPictureAreaMove::OpenFile);
    QPushButton* back = Button(this, 1, QStringLiteral("Return"));
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(open);
    row->addStretch();
    row->addWidget(back);
    layout->addLayout(row);

    // The caption frame is rendered once, here, and passed to the mover along with the event name
    // in UTF-8.
    mover_ = std::make_unique<AreaMover>(kit, card, eventName.toStdString(), worker, caption::RenderCaptionFrame());
    // Gives the mover and the label the bar's starting value, 1; it must follow the creation of
    // the mover.
    ShowSpeed(speed_->value());
}

// Covers a dialog destroyed without done; after done it is a second Close.
CPictureAreaMove::~CPictureAreaMove() { mover_->Close(); }

void CPictureAreaMove::ShowSpeed(int step) {
    // The bar's range holds the step to 1..20.
    mover_->SetStep(static_cast<uint32_t>(step));
    speedLabel_->setText(QString::asprintf("Speed Sel  %d  ", step));
}

void CPictureAreaMove::OpenFile() {
    QFileDialog dialog(this, QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("tga"));
    dialog.setNameFilter(CChildView::PictureFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    tga::Bitmap picture;
    // A cancelled dialog or a failed load returns before the mover is touched, so its picture
    // stays as it was.
    if (PictureReader(this).Load(dialog.selectedFiles().front().toStdString(), picture) != tga::kTgaLoaded) return;
    const std::size_t pixels = std::size_t{picture.Width()} * picture.Height();
    mover_->ShowPicture(std::vector<uint32_t>(picture.Pixels(), picture.Pixels() + pixels), picture.Width(),
                        picture.Height());
}

// accept, reject and the window's close button all end here, so this one override covers each of
// these ways out.
void CPictureAreaMove::done(int result) {
    QDialog::done(result);
    // The window is gone: the motion ends.
    mover_->Close();
}

}  // namespace qn::demo::overlay
