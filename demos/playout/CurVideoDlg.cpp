/*
 * Builds a page of controls for the file being played and for the output, each handler turning a
 * control's state into calls on the kit table for one card. The constructor reads the video mode
 * once, keeps its line count in lines_ for the DVE group and the background picture, builds the
 * groups and starts the timer. From then on Tick polls the file information and passes it to the
 * panel, independently of the buttons. Apart from lines_, the state kept between calls is
 * overlayOn_, which decides what the overlay button does next.
 */
#include "demos/playout/CurVideoDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>
#include <vector>

#include "demos/common/DemoText.h"
#include "demos/common/DemoWidgets.h"
#include "demos/common/PicturePlacement.h"
#include "demos/playout/PageControls.h"
#include "demos/playout/Vq8800playDemoView.h"

namespace qn::demo::playout {

namespace {

// The file information is polled at this interval, 50 times a second.
constexpr int kTimerMs = 20;
// The width of the frame given to the kit as a background; its height is lines_, which depends on
// the video mode.
constexpr uint32_t kFrameWidth = 720;
// The transition effect the page triggers.
constexpr uint32_t kTransitionEffect = 10;
constexpr char kPictureFilter[] = "Picture Files (*.tga) | *.tga | All Files (*.*) | *.* ||";

// Reads an edit as an unsigned number for the kit. Text in which ScanDecimal finds no number
// counts as 0, so the callers need no error path of their own.
uint32_t Number(const QLineEdit* edit) {
    return static_cast<uint32_t>(ScanDecimal(edit->text().toStdString()).value_or(0));
}

}  // namespace

CCurVideoDlg::CCurVideoDlg(const KitCalls& kit, uint32_t card, QWidget* parent)
    : QWidget(parent), kit_(kit), card_(card) {
    uint32_t mode = 0;
    kit_.Quarnel_GetVideoMode(&mode, card_);
    // Must be set before the groups are built, since DveGroup takes it just below.
    // ChooseBackground uses it later as the frame height.
    lines_ = FrameLines(mode);

    auto* layout = new QGridLayout(this);
    layout->addWidget(DveGroup(this, {{1021, 1022, 1023, 1024}, {1032, 1029, 1030, 1031}, 1025},
                               {kit_.Quarnel_MediaEnablePlaybackDve, kit_.Quarnel_MediaSetDveSourceWindow,
                                kit_.Quarnel_MediaSetDveDestWindow},
                               lines_, card_),
                      0, 0);
    layout->addWidget(
        TimePointGroup(this, {{1066, 1068, 1069, 1070}, {1071, 1072, 1073, 1074}, 1075}, kit_.Quarnel_MediaSeek, card_),
        1, 0);
    layout->addWidget(MosaicGroup(), 2, 0);
    auto* file = new QGroupBox(QStringLiteral("文件信息"), this);
    info_ = new FileInfoPanel(new QGridLayout(file), file, {1026, 1027, 1028, 1036, 1059},
                              kit_.Quarnel_MediaSetDvdSubPictureIndex, kit_.Quarnel_MediaSetDvdAudioIndex, card_);
    layout->addWidget(file, 0, 1);
    layout->addWidget(AdjustmentGroup(), 1, 1, 2, 1);
    layout->addWidget(OutputGroup(), 0, 2, 3, 1);
    // The empty column 3 and row 3 take the spare space, so the groups keep their size when the
    // window grows.
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(3, 1);

    connect(&timer_, &QTimer::timeout, this, &CCurVideoDlg::Tick);
    timer_.start(kTimerMs);
}

QWidget* CCurVideoDlg::MosaicGroup() {
    auto* box = new QGroupBox(QStringLiteral("马赛克"), this);
    auto* grid = new QGridLayout(box);
    // The three arrays run in parallel, and their order is also the order in which ShowMosaic
    // reads mosaic_: x, y, width, height, strength. Reorder them together or not at all.
    const int ids[5] = {1083, 1084, 1094, 1095, 1096};
    const QString captions[5] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("宽度"),
                                 QStringLiteral("高度"), QStringLiteral("颗粒度(0~255)")};
    const QString initial[5] = {QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("150"),
                                QStringLiteral("100"), QStringLiteral("30")};
    for (int i = 0; i < 5; ++i) {
        mosaic_[i] = Named(new QLineEdit(initial[i], box), ids[i]);
        mosaic_[i]->setMaximumWidth(64);
        // Four caption and edit pairs fit in a row. Index 3 lands in row 0, columns 6 and 7; index
        // 4 wraps to row 1, columns 0 and 1. That leaves columns 4 to 7 of row 1 for the two
        // buttons.
        grid->addWidget(new QLabel(captions[i], box), i / 4, 2 * (i % 4));
        grid->addWidget(mosaic_[i], i / 4, 2 * (i % 4) + 1);
    }
    auto* show = Named(new QPushButton(QStringLiteral("显示"), box), 1082);
    auto* clear = Named(new QPushButton(QStringLiteral("清除"), box), 1118);
    grid->addWidget(show, 1, 4, 1, 2);
    grid->addWidget(clear, 1, 6, 1, 2);
    connect(show, &QPushButton::clicked, this, &CCurVideoDlg::ShowMosaic);
    // A null pointer with a count of 0 is the empty list of rectangles, which clears the mosaic.
    connect(clear, &QPushButton::clicked, this, [this] { kit_.Quarnel_MediaSetMosaicRectangles(nullptr, 0, card_); });
    return box;
}

QWidget* CCurVideoDlg::OutputGroup() {
    auto* box = new QGroupBox(QStringLiteral("输出"), this);
    auto* grid = new QGridLayout(box);
    auto* order = Named(new QComboBox(box), 1129);
    order->addItems({QStringLiteral("MediaOverCapture"), QStringLiteral("CaptureOverMedia")});
    order->setCurrentIndex(0);
    grid->addWidget(new QLabel(QStringLiteral("视频叠加设置"), box), 0, 0);
    grid->addWidget(order, 0, 1);
    transitionLength_ = Named(new QLineEdit(QStringLiteral("30"), box), 1130);
    transitionLength_->setMaximumWidth(64);
    auto* transition = Named(new QPushButton(QStringLiteral("转场特效"), box), 1131);
    grid->addWidget(new QLabel(QStringLiteral("特效长度(1-100)"), box), 1, 0);
    grid->addWidget(transitionLength_, 1, 1);
    grid->addWidget(transition, 2, 1);
    auto* firstFramePause = Named(new QCheckBox(QStringLiteral("第一帧暂停"), box), 1116);
    auto* ratio = Named(new QCheckBox(QStringLiteral("素材纵横比例自动调整"), box), 1117);
    grid->addWidget(firstFramePause, 3, 0, 1, 2);
    grid->addWidget(ratio, 4, 0, 1, 2);
    auto* background = Named(new QPushButton(QStringLiteral("设置背景图片"), box), 1062);
    auto* snapshot = Named(new QPushButton(QStringLiteral("图片抓拍"), box), 1127);
    overlay_ = Named(new QPushButton(QStringLiteral("取消字幕"), box), 1128);
    grid->addWidget(background, 5, 0);
    grid->addWidget(snapshot, 5, 1);
    grid->addWidget(overlay_, 6, 0);

    // Connected once the list shows its first entry: only a choice made
    // afterwards sends.
    connect(order, &QComboBox::currentIndexChanged, this, [this](int position) {
        // The kit's modes count from 1: MediaOverCapture at position 0 sends 1, CaptureOverMedia
        // at position 1 sends 2. The test also keeps out -1, which Qt reports when a list has no
        // current entry.
        if (position == 0 || position == 1)
            kit_.Quarnel_SetVideoOverlayMode(static_cast<uint32_t>(position) + 1, card_);
    });
    // The trigger comes last, because the effect and its length have to be in place when the
    // transition starts. Both are sent again on each click, so an edited length takes effect at
    // the next one.
    connect(transition, &QPushButton::clicked, this, [this] {
        const uint32_t length = Number(transitionLength_);  // the kit checks the range
        kit_.Quarnel_VideoStreamSetTransformEffect(kTransitionEffect, card_);
        kit_.Quarnel_VideoStreamSetTransformEffectDuration(length, card_);
        kit_.Quarnel_VideoStreamTriggerTransform(card_);
    });
    // Both check boxes start unchecked and send on a change, so the kit keeps its own setting
    // until the user clicks.
    connect(firstFramePause, &QCheckBox::toggled, this, [this](bool on) {
        on ? kit_.Quarnel_MediaEnableFirstFramePause(card_) : kit_.Quarnel_MediaDisableFirstFramePause(card_);
    });
    connect(ratio, &QCheckBox::toggled, this, [this](bool on) {
        on ? kit_.Quarnel_MediaEnableWindowRatioAutoAdjust(card_)
           : kit_.Quarnel_MediaDisableWindowRatioAutoAdjust(card_);
    });
    connect(background, &QPushButton::clicked, this, &CCurVideoDlg::ChooseBackground);
    connect(snapshot, &QPushButton::clicked, this, [this] {
        // The wide string is held in a variable so that the pointer from c_str() stays valid
        // during the call.
        const std::wstring path = SnapshotPath().toStdWString();
        kit_.Quarnel_RecorderPlaybackFrameToFile(path.c_str(), card_);
    });
    connect(overlay_, &QPushButton::clicked, this, &CCurVideoDlg::ToggleOverlay);
    return box;
}

QWidget* CCurVideoDlg::AdjustmentGroup() {
    auto* box = new QGroupBox(QStringLiteral("画面调节"), this);
    auto* grid = new QGridLayout(box);
    // These bars start at a fixed 128; no getter is called here, unlike on the capture page, so
    // they do not show a value set earlier elsewhere.
    AdjustmentBar(grid, 0, 1015, 1145, QStringLiteral("对比度"), QStringLiteral("C:"), 128, false,
                  kit_.Quarnel_MediaSetContrast, card_);
    AdjustmentBar(grid, 1, 1016, 1146, QStringLiteral("亮度"), QStringLiteral("L:"), 128, false,
                  kit_.Quarnel_MediaSetBrightness, card_);
    AdjustmentBar(grid, 2, 1018, 1147, QStringLiteral("色度"), QStringLiteral("H:"), 128, false,
                  kit_.Quarnel_MediaSetHue, card_);
    AdjustmentBar(grid, 3, 1017, 1148, QStringLiteral("饱和度"), QStringLiteral("S:"), 128, false,
                  kit_.Quarnel_MediaSetSaturation, card_);
    return box;
}

void CCurVideoDlg::Tick() {
    // Zeroed on each tick, so the panel never shows leftovers from the previous one if the call
    // fills in nothing.
    MediaFileInformation info{};
    kit_.Quarnel_MediaGetFileInformation(&info, card_);
    info_->Show(info);
}

QString CCurVideoDlg::SnapshotPath() {
    // The name is fixed, so each snapshot goes to the same path.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vq8k_1.bmp"));
}

void CCurVideoDlg::ShowMosaic() {
    // The values follow the member order of the structure. With the initial edits this is a
    // rectangle at 50, 50, 150 wide and 100 high, with strength 30.
    MosaicRectangle rectangle{Number(mosaic_[0]), Number(mosaic_[1]), Number(mosaic_[2]), Number(mosaic_[3]),
                              Number(mosaic_[4])};
    kit_.Quarnel_MediaSetMosaicRectangles(&rectangle, 1, card_);
}

// The caption names what the next click will do, not the present state: while the layer is on it
// offers to cancel it. overlayOn_ starts true to agree with the button's first caption, so caption
// and flag must change together.
void CCurVideoDlg::ToggleOverlay() {
    if (overlayOn_) {
        overlay_->setText(QStringLiteral("使能字幕"));
        kit_.Quarnel_DisableCgOverlay(card_);
    } else {
        overlay_->setText(QStringLiteral("取消字幕"));
        kit_.Quarnel_EnableCgOverlay(card_);
    }
    overlayOn_ = !overlayOn_;
}

void CCurVideoDlg::ChooseBackground() {
    QFileDialog dialog(this, QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // The picture has to exist already; a name typed without an ending gets "tga" from the default
    // suffix.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("tga"));
    dialog.setNameFilters(QString::fromStdString(FileDialogFilters(kPictureFilter)).split(QStringLiteral(";;")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    tga::Bitmap picture;
    // Any result other than kTgaLoaded ends here, before a frame is built, and the background
    // stays as it was.
    if (PictureReader(this, DemoTitle()).Load(dialog.selectedFiles().front().toStdString(), picture) !=
        tga::kTgaLoaded) {
        return;
    }
    // The kit reads a whole output frame: a picture of another size is
    // centred in one, cut where it is larger, the rest transparent.
    std::vector<uint32_t> frame(std::size_t{kFrameWidth} * lines_);
    // The vector starts as zeros, and whatever the picture does not cover keeps them. With lines_
    // at 480 it holds 720 * 480 = 345600 pixels, the size the kit reads, whatever the picture's
    // own size.
    PlaceCentred(picture.Pixels(), picture.Width(), picture.Height(), frame.data(), kFrameWidth, lines_);
    kit_.Quarnel_MediaSetBackgroundPicture(frame.data(), card_);
}

}  // namespace qn::demo::playout
