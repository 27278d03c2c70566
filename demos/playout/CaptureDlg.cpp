/*
 * Builds a page of controls that adjust the live input picture and drive the recorder through the
 * function pointers in the kit table, passing the page's card number. The constructor reads the
 * current values, lays out three groups and starts the timer. Recording goes in steps: the
 * configure button sends the configuration and fixes the source, choosing a file opens it on that
 * source, and start and stop then pass source_ too. The handlers share this state through source_
 * and opened_; a successful open sets opened_ and stop clears it. While it is set, Tick shows the
 * recorded length.
 */
#include "demos/playout/CaptureDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <string>

#include "demos/common/DemoText.h"
#include "demos/playout/PageControls.h"
#include "demos/playout/Vq8800playDemoView.h"

namespace qn::demo::playout {

namespace {

// 20 ms gives 50 ticks a second, enough for the frames field of the length to follow 25 or 30
// frames a second.
constexpr int kTimerMs = 20;
// The quality of a variable bit rate when the edit holds none above 0.
constexpr uint32_t kDefaultQuality = 30;
// Captions and patterns alternate between bars, and a double bar ends the text. ChooseFile has it
// converted before Qt sees it.
constexpr char kRecordingFilter[] = "Media Files (*.mpg;*.wmv)|*.mpg;*.wmv|All Files(*.*)|*.*||";

// The handlers read these lists by position, not by text, so the order of the items is part of
// their meaning: moving an entry changes the value sent to the kit.
QComboBox* List(int id, const QStringList& items, QWidget* parent) {
    auto* list = Named(new QComboBox(parent), id);
    list->addItems(items);
    list->setCurrentIndex(0);
    return list;
}

}  // namespace

CCaptureDlg::CCaptureDlg(const KitCalls& kit, uint32_t card, QWidget* parent)
    : QWidget(parent), kit_(kit), card_(card) {
    // Starts at 0 so that FrameLines gets a defined value even if the call writes nothing.
    uint32_t mode = 0;
    kit_.Quarnel_GetVideoMode(&mode, card_);

    auto* layout = new QGridLayout(this);
    layout->addWidget(
        DveGroup(this, {{1049, 1038, 1039, 1040}, {1054, 1051, 1052, 1053}, 1055},
                 {kit_.Quarnel_CapturedStreamEnablePlaybackDve, kit_.Quarnel_CapturedStreamSetDveSourceWindow,
                  kit_.Quarnel_CapturedStreamSetDveDestWindow},
                 FrameLines(mode), card_),
        0, 0);
    layout->addWidget(AdjustmentGroup(), 1, 0);
    // Spans both rows of the left column, beside the DVE and adjustment groups.
    layout->addWidget(RecorderGroup(), 0, 1, 2, 1);
    // Column 2 and row 2 hold nothing; giving them the stretch keeps the groups together at the
    // top left when the window grows.
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);

    connect(&timer_, &QTimer::timeout, this, &CCaptureDlg::Tick);
    timer_.start(kTimerMs);
}

QWidget* CCaptureDlg::AdjustmentGroup() {
    auto* box = new QGroupBox(QStringLiteral("输入画面调节"), this);
    auto* grid = new QGridLayout(box);
    using Getter = uint32_t (*)(uint32_t * value, uint32_t card);
    // Turns a getter that writes through a pointer into one that returns the value, so each bar
    // below can start from the card's present setting. The result is 0 if the getter writes
    // nothing.
    const auto read = [this](Getter get) {
        uint32_t value = 0;
        get(&value, card_);
        return value;
    };
    AdjustmentBar(grid, 0, 1132, 1145, QStringLiteral("对比度"), QStringLiteral("C:"),
                  read(kit_.Quarnel_GetVideoInputContrast), true, kit_.Quarnel_SetVideoInputContrast, card_);
    AdjustmentBar(grid, 1, 1133, 1146, QStringLiteral("亮度"), QStringLiteral("L:"),
                  read(kit_.Quarnel_GetVideoInputBrightness), true, kit_.Quarnel_SetVideoInputBrightness, card_);
    AdjustmentBar(grid, 2, 1134, 1147, QStringLiteral("色度"), QStringLiteral("H:"),
                  read(kit_.Quarnel_GetVideoInputHue), true, kit_.Quarnel_SetVideoInputHue, card_);
    AdjustmentBar(grid, 3, 1135, 1148, QStringLiteral("饱和度"), QStringLiteral("S:"),
                  read(kit_.Quarnel_GetVideoInputSaturation), true, kit_.Quarnel_SetVideoInputSaturation, card_);
    auto* crossbar = Named(new QPushButton(QStringLiteral("HDMICrossProperty"), box), 1151);
    grid->addWidget(crossbar, 4, 1);
    connect(crossbar, &QPushButton::clicked, this, [this] { kit_.Quarnel_HDMICaptureShowCrossbarProperty(card_); });
    return box;
}

QWidget* CCaptureDlg::RecorderGroup() {
    auto* box = new QGroupBox(QStringLiteral("录制"), this);
    auto* grid = new QGridLayout(box);
    // Configuration sends the position plus 1, so MPG is 1, AVI 2 and WMV 3.
    type_ = List(1149, {QStringLiteral("MPG"), QStringLiteral("AVI"), QStringLiteral("WMV")}, box);
    format_ = List(1137, {QStringLiteral("YUV420"), QStringLiteral("YUV422")}, box);
    sourceList_ = List(1138, {QStringLiteral("输出"), QStringLiteral("输入")}, box);
    aspect_ = List(1150, {QStringLiteral("4:3"), QStringLiteral("16:9")}, box);
    bitRate_ = Named(new QLineEdit(QStringLiteral("4200"), box), 1136);
    quality_ = Named(new QLineEdit(QStringLiteral("0"), box), 1022);

    // Radio buttons exclude each other among those with the same parent. The sizes and the rate
    // modes therefore each get a widget of their own; placed directly in the box, choosing VBR
    // would uncheck the picture size.
    auto* sizes = new QWidget(box);
    auto* sizeRow = new QHBoxLayout(sizes);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    auto* large = Named(new QRadioButton(QStringLiteral("720X576"), sizes), 1024);
    small_ = Named(new QRadioButton(QStringLiteral("360X288"), sizes), 1025);
    sizeRow->addWidget(large);
    sizeRow->addWidget(small_);
    large->setChecked(true);
    auto* rates = new QWidget(box);
    auto* rateRow = new QHBoxLayout(rates);
    rateRow->setContentsMargins(0, 0, 0, 0);
    auto* cbr = Named(new QRadioButton(QStringLiteral("CBR"), rates), 1028);
    vbr_ = Named(new QRadioButton(QStringLiteral("VBR"), rates), 1029);
    rateRow->addWidget(cbr);
    rateRow->addWidget(vbr_);
    cbr->setChecked(true);

    // Position in this array is the grid row: the eight entries fill rows 0 to 7, and row is 8
    // when the loop ends. The controls after it go on counting from there.
    const std::pair<QString, QWidget*> rows[] = {
        {QStringLiteral("文件类型"), type_},           {QStringLiteral("录制像素"), sizes},
        {QStringLiteral("码率控制模式"), rates},       {QStringLiteral("录制码率(0~80000)"), bitRate_},
        {QStringLiteral("录制质量(1~100)"), quality_}, {QStringLiteral("视频编码格式"), format_},
        {QStringLiteral("音视频源"), sourceList_},     {QStringLiteral("纵横比"), aspect_},
    };
    int row = 0;
    for (const auto& [caption, control] : rows) {
        grid->addWidget(new QLabel(caption, box), row, 0);
        // The increment comes with the second widget, so that the caption and its control share a
        // row.
        grid->addWidget(control, row++, 1);
    }
    auto* configure = Named(new QPushButton(QStringLiteral("录制设置"), box), 1139);
    grid->addWidget(configure, row++, 1);

    file_ = Named(new QLineEdit(box), 1140);
    auto* chooseFile = Named(new QPushButton(QStringLiteral("录制文件"), box), 1141);
    grid->addWidget(file_, row, 0, 1, 2);
    grid->addWidget(chooseFile, row++, 2);
    auto* start = Named(new QPushButton(QStringLiteral("录制开始"), box), 1142);
    auto* stop = Named(new QPushButton(QStringLiteral("录制停止"), box), 1143);
    grid->addWidget(start, row, 0);
    grid->addWidget(stop, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("录制长度："), box), row, 0);
    length_ = Named(new QLabel(QStringLiteral("00:00:00:00"), box), 1159);
    grid->addWidget(length_, row++, 1);
    // Shown as the recorder's options; neither sends anything.
    auto* captions = Named(new QCheckBox(QStringLiteral("录制字幕"), box), 1144);
    captions->setChecked(true);
    auto* keyed = Named(new QCheckBox(QStringLiteral("扣像视频源"), box), 1152);
    grid->addWidget(captions, row, 0);
    grid->addWidget(keyed, row, 1);

    connect(configure, &QPushButton::clicked, this, [this] {
        RecorderConfiguration configuration = Configuration();
        // Position 1, the input, is source 1; position 0, the output, is source 2, which is also
        // the initial source_. Changing the list alone has no effect on open, start or stop until
        // this button is pressed.
        source_ = sourceList_->currentIndex() == 1 ? 1 : 2;
        kit_.Quarnel_RecorderConfig(&configuration, card_);
    });
    connect(chooseFile, &QPushButton::clicked, this, &CCaptureDlg::ChooseFile);
    connect(start, &QPushButton::clicked, this, [this] { kit_.Quarnel_RecorderStart(source_, card_); });
    // Clearing opened_ ends the length display and lets ChooseFile open another file.
    connect(stop, &QPushButton::clicked, this, [this] {
        kit_.Quarnel_RecorderStop(source_, card_);
        opened_ = false;
    });
    return box;
}

// Translates the controls into the kit's structure without sending it. The structure starts
// zeroed, so a field not set here, such as quality under CBR, stays 0.
RecorderConfiguration CCaptureDlg::Configuration() const {
    RecorderConfiguration c{};
    c.recorderType = static_cast<uint32_t>(type_->currentIndex()) + 1;
    // Text in which no number is found gives 0; the initial "4200" gives 4200.
    c.bitRate = static_cast<uint32_t>(ScanDecimal(bitRate_->text().toStdString()).value_or(0));
    c.videoFormat = format_->currentIndex() == 1 ? 1 : 0;
    c.aspect = aspect_->currentIndex() == 1 ? 2 : 1;
    if (vbr_->isChecked()) {
        // Read for VBR alone. The initial "0" is below 1 and becomes 30, while "75" is sent as 75.
        const int32_t quality = ScanDecimal(quality_->text().toStdString()).value_or(0);
        c.quality = quality < 1 ? kDefaultQuality : static_cast<uint32_t>(quality);
    }
    // Height and width come from one choice, so the kit gets either 720 by 576 or 360 by 288,
    // never a mixture.
    const bool half = small_->isChecked();
    c.height = half ? 288 : 576;
    c.width = half ? 360 : 720;
    return c;
}

void CCaptureDlg::ChooseFile() {
    // One file at a time: until stop has cleared opened_, the button does nothing, not even show
    // the dialog.
    if (opened_) return;
    QFileDialog dialog(this, QStringLiteral("视频采集文件"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The converted filters come as one string joined by ";;", while setNameFilters wants a list,
    // hence the split.
    dialog.setNameFilters(QString::fromStdString(FileDialogFilters(kRecordingFilter)).split(QStringLiteral(";;")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    file_->setText(path);
    // Kept in a named variable because c_str() points into it and must stay valid during the open
    // call.
    const std::wstring wide = path.toStdWString();
    // A result of 0 means failure. The function then returns before opened_ is set, so Tick stays
    // idle and the user can choose again.
    if (kit_.Quarnel_RecorderOpen(wide.c_str(), source_, card_) == 0) {
        QMessageBox::warning(this, DemoTitle(), QStringLiteral("打开视频采集失败！"));
        return;
    }
    opened_ = true;
}

void CCaptureDlg::Tick() {
    if (!opened_) return;
    // Zeroed first, so a call that writes nothing shows 00:00:00:00 rather than stray values.
    MediaTimeCode length{};
    kit_.Quarnel_RecorderGetCurrentFileLength(&length, card_);
    length_->setText(
        QString::asprintf("%02u:%02u:%02u:%02u", length.hours, length.minutes, length.seconds, length.frames));
}

}  // namespace qn::demo::playout
