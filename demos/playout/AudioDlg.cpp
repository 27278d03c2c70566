/*
 * Builds a grid of audio controls and ties each to a kit call for one card. The constructor hands
 * the row builders a kit function and a pointer to the member that keeps the row's value; the
 * lambdas they connect update that member and then call the kit, or for the automatic switches the
 * other way round. Mode and source are built by hand because one kit call takes both. Signals are
 * connected after the first values are shown, so that building the page sends no setting.
 */
#include "demos/playout/AudioDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "demos/common/DemoText.h"

namespace qn::demo::playout {

namespace {

// The number becomes the object name, so 1011 gives "id1011", by which a widget can be found.
QString Id(int id) { return QStringLiteral("id%1").arg(id); }

// List position 0 stereo, 1 left, 2 right, 3 mixed; anything else stereo.
uint32_t ChannelCode(int position) { return position >= 1 && position <= 3 ? static_cast<uint32_t>(position) : 0; }

// Positions 0 and 1 of the output-mode and output-source lists are codes 1 and 2.
uint32_t ListCode(int position) { return position == 0 ? 1 : position == 1 ? 2 : 0; }

}  // namespace

CAudioDlg::CAudioDlg(const KitCalls& kit, uint32_t card, QWidget* parent) : QWidget(parent), kit_(kit), card_(card) {
    // Has to come first: the row builders fetch this grid through layout().
    auto* grid = new QGridLayout(this);
    ChannelRow(1011, QStringLiteral("在播文件声道"), &onAirChannel_, kit_.Quarnel_MediaSetAudioChannel, 0);
    VolumeRow(1009, 1010, QStringLiteral("在播音量(0～255)"), &onAirVolume_, kit_.Quarnel_MediaSetAudioVolumn, 1);
    ChannelRow(1014, QStringLiteral("待播文件声道"), &cuedChannel_, kit_.Quarnel_MediaNextSetAudioChannel, 2);
    VolumeRow(1015, 1016, QStringLiteral("待播音量(0～255)"), &cuedVolume_, kit_.Quarnel_MediaNextSetAudioVolumn, 3);
    AutoRow(1012, QStringLiteral("播放音量自动控制"), &playbackAuto_, kit_.Quarnel_MediaEnableAudioVolumnAutoAdjust,
            kit_.Quarnel_MediaDisableAudioVolumnAutoAdjust, 4);
    AutoRow(1013, QStringLiteral("转播音量自动控制"), &capturedAuto_,
            kit_.Quarnel_CapturedStreamEnableAudioVolumnAutoAdjust,
            kit_.Quarnel_CapturedStreamDisableAudioVolumnAutoAdjust, 5);

    mode_ = new QComboBox(this);
    mode_->setObjectName(Id(1125));
    mode_->addItems({QStringLiteral("自动"), QStringLiteral("手动")});
    source_ = new QComboBox(this);
    source_->setObjectName(Id(1126));
    source_->addItems({QStringLiteral("输入"), QStringLiteral("播放")});
    grid->addWidget(new QLabel(QStringLiteral("输出模式"), this), 6, 0);
    grid->addWidget(mode_, 6, 1);
    grid->addWidget(new QLabel(QStringLiteral("输出源"), this), 7, 0);
    grid->addWidget(source_, 7, 1);
    mode_->setCurrentIndex(0);
    source_->setCurrentIndex(0);

    // The edit is kept because VolumeRow fills in 255, which the value read from the card replaces
    // further down.
    QLineEdit* playbackBase = VolumeRow(1017, 1018, QStringLiteral("播放基准音量(0～255)"), &playbackBaseVolume_,
                                        kit_.Quarnel_MediaSetBaseAudioVolumn, 8);
    QLineEdit* capturedBase = VolumeRow(1019, 1020, QStringLiteral("转播基准音量(0～255)"), &capturedBaseVolume_,
                                        kit_.Quarnel_CapturedStreamSetBaseAudioVolumn, 9);
    // The empty row 10 and column 3 take up spare space, so that rows 0 to 9 stay together at the
    // top left.
    grid->setRowStretch(10, 1);
    grid->setColumnStretch(3, 1);

    // The base volumes as the card holds them (0 when the read fails); the
    // "设置" buttons start from what the edits show.
    uint32_t volume = 0;
    kit_.Quarnel_MediaGetBaseAudioVolumn(&volume, card_);
    playbackBaseVolume_ = static_cast<int32_t>(volume);
    playbackBase->setText(QString::number(playbackBaseVolume_));
    // Cleared again, so that a failed second read shows 0 and not the playback volume read before.
    volume = 0;
    kit_.Quarnel_CapturedStreamGetBaseAudioVolumn(&volume, card_);
    capturedBaseVolume_ = static_cast<int32_t>(volume);
    capturedBase->setText(QString::number(capturedBaseVolume_));

    // Connected once the lists show their first entries: only a choice made
    // afterwards sends.
    connect(mode_, &QComboBox::currentIndexChanged, this, &CAudioDlg::SendPlaybackMode);
    // The signal comes only when the index changes; picking the entry already shown sends nothing.
    connect(source_, &QComboBox::currentIndexChanged, this, &CAudioDlg::SendPlaybackMode);
}

QComboBox* CAudioDlg::ChannelRow(int id, const QString& label, uint32_t* kept, Setter setter, int row) {
    // The cast relies on the constructor having installed a QGridLayout before any row is built.
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* list = new QComboBox(this);
    list->setObjectName(Id(id));
    list->addItems(
        {QStringLiteral("立体声"), QStringLiteral("左声道"), QStringLiteral("右声道"), QStringLiteral("混合声道")});
    // Set before the connection below, so that it sends nothing to the card.
    list->setCurrentIndex(0);
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(list, row, 1);
    // `kept` points into this object. Passing `this` as the context ends the connection together
    // with the page.
    connect(list, &QComboBox::currentIndexChanged, this, [this, kept, setter](int position) {
        *kept = ChannelCode(position);
        // The code is stored first and then sent, so the member holds the last choice whatever the
        // kit answers.
        setter(*kept, card_);
    });
    return list;
}

QLineEdit* CAudioDlg::VolumeRow(int editId, int buttonId, const QString& label, int32_t* last, Setter setter, int row) {
    auto* grid = static_cast<QGridLayout*>(layout());
    // The text matches the initial 255 of the on-air and cued volumes; the constructor overwrites
    // it for the two base volumes.
    auto* edit = new QLineEdit(QStringLiteral("255"), this);
    edit->setObjectName(Id(editId));
    auto* button = new QPushButton(QStringLiteral("设置"), this);
    button->setObjectName(Id(buttonId));
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(button, row, 2);
    // With 100 in the edit, 100 is stored and sent; if the edit is then emptied, the next click
    // sends 100 again.
    connect(button, &QPushButton::clicked, this, [this, edit, last, setter] {
        // No range check: the kit's own.
        if (const std::optional<int32_t> value = ScanDecimal(edit->text().toStdString())) *last = *value;
        // A negative number reaches the kit as a large unsigned one: -1 becomes 4294967295.
        setter(static_cast<uint32_t>(*last), card_);
    });
    return edit;
}

// The button's text names what the next click does, not the present state. The flag starts as
// false, so the first click calls `enable`, sets the flag and changes the text to "禁止"; the second
// calls `disable` and changes it back. The flag follows the clicks alone and is not read from the
// card.
QPushButton* CAudioDlg::AutoRow(int id, const QString& label, bool* flag, Switch enable, Switch disable, int row) {
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* button = new QPushButton(QStringLiteral("使能"), this);
    button->setObjectName(Id(id));
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(button, row, 1);
    connect(button, &QPushButton::clicked, this, [this, button, flag, enable, disable] {
        (*flag ? disable : enable)(card_);
        *flag = !*flag;
        button->setText(*flag ? QStringLiteral("禁止") : QStringLiteral("使能"));
    });
    return button;
}

// Serves both lists, since the kit takes mode and source together: a change in one sends the
// other's current choice again.
void CAudioDlg::SendPlaybackMode() {
    // List positions become codes one higher: "手动" with "输入" sends 2 and 1. A list without a
    // selection (position -1) would give 0.
    kit_.Quarnel_SetAudioPlayBackMode(ListCode(mode_->currentIndex()), ListCode(source_->currentIndex()), card_);
}

}  // namespace qn::demo::playout
