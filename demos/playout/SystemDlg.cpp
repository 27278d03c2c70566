/*
 * Shows a card's settings as groups of radio buttons and sends a setting when the user clicks one.
 * The constructor builds the groups, connects the buttons and then checks those that match the
 * values read from the card; RestoreDefaults repeats part of that reading after a reset. The
 * handlers hang on clicked, which setChecked does not emit, so showing a value does not send it
 * back. A timer drives Tick, which refreshes the input status label.
 */
#include "demos/playout/SystemDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qn::demo::playout {

namespace {

// The capture device the HDMI input switches to.
constexpr wchar_t kHdmiDevice[] = L"PCIe HD Capture Device";
constexpr uint32_t kHdmiSource = 10;
constexpr int kTimerMs = 20;
// 50 ticks of 20 ms make 1000 ms between two status reads.
constexpr uint32_t kTicksPerStatus = 50;

QGroupBox* Group(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    // The box owns the layout; Radio finds it through parent->layout(), so a parent without one
    // would not do.
    new QHBoxLayout(box);
    return box;
}

}  // namespace

// Buttons of one parent exclude each other, which is Qt's default for radio buttons, so the parent
// decides which group a choice belongs to.
QRadioButton* CSystemDlg::Radio(int id, const QString& caption, QWidget* parent) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QStringLiteral("id%1").arg(id));
    parent->layout()->addWidget(button);
    return button;
}

CSystemDlg::CSystemDlg(const KitCalls& kit, uint32_t card, QWidget* parent) : QWidget(parent), kit_(kit), card_(card) {
    auto* layout = new QGridLayout(this);
    QGroupBox* standard = Group(QStringLiteral("制　式"), this);
    pal_ = Radio(1056, QStringLiteral("PAL"), standard);
    ntsc_ = Radio(1061, QStringLiteral("NTSC"), standard);
    QGroupBox* sync = Group(QStringLiteral("同步源"), this);
    innerSync_ = Radio(1057, QStringLiteral("内同步"), sync);
    externalSync_ = Radio(1106, QStringLiteral("外同步"), sync);
    videoSync_ = Radio(1107, QStringLiteral("视频同步"), sync);
    QGroupBox* input = Group(QStringLiteral("视频源"), this);
    cvbs_ = Radio(1020, QStringLiteral("CVBS"), input);
    cvbs2_ = Radio(1021, QStringLiteral("CVBS2"), input);
    svideo_ = Radio(1102, QStringLiteral("SVIDEO"), input);
    hdmi_ = Radio(1103, QStringLiteral("HDMI"), input);
    QGroupBox* relay = Group(QStringLiteral("继电器  视频"), this);
    bypass_ = Radio(1080, QStringLiteral("直通"), relay);
    normal_ = Radio(1081, QStringLiteral("正常"), relay);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(QStringLiteral("输入视频状态:"), this));
    status_ = new QLabel(QStringLiteral("未连接"), this);
    status_->setObjectName(QStringLiteral("id1000"));
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    layout->addWidget(standard, 0, 0);
    layout->addWidget(sync, 0, 1);
    layout->addWidget(input, 1, 0);
    layout->addWidget(relay, 1, 1);
    layout->addLayout(statusRow, 2, 0, 1, 2);
    layout->setRowStretch(3, 1);

    connect(pal_, &QRadioButton::clicked, this, [this] { kit_.Quarnel_SetVideoMode(1, card_); });
    connect(ntsc_, &QRadioButton::clicked, this, [this] { kit_.Quarnel_SetVideoMode(0, card_); });
    connect(innerSync_, &QRadioButton::clicked, this, [this] { kit_.Quarnel_SetInnerOrExtraSync(0, card_); });
    connect(externalSync_, &QRadioButton::clicked, this, [this] { kit_.Quarnel_SetInnerOrExtraSync(1, card_); });
    connect(videoSync_, &QRadioButton::clicked, this, [this] { kit_.Quarnel_SetInnerOrExtraSync(2, card_); });
    // Both composite inputs use output 1 and differ in the source: 0 here, 2 for CVBS2.
    connect(cvbs_, &QRadioButton::clicked, this, [this] {
        kit_.Quarnel_SetVideoSource(0, card_);
        kit_.Quarnel_SetVideoOutput(1, card_);
    });
    connect(cvbs2_, &QRadioButton::clicked, this, [this] {
        kit_.Quarnel_SetVideoSource(2, card_);
        kit_.Quarnel_SetVideoOutput(1, card_);
    });
    // S-Video changes the input only: the output routing stays as it was.
    connect(svideo_, &QRadioButton::clicked, this, [this] { kit_.Quarnel_SetVideoSource(1, card_); });
    // HDMI names its capture device as well as its number, and that same number, 10, also goes to
    // the output call.
    connect(hdmi_, &QRadioButton::clicked, this, [this] {
        kit_.Quarnel_SetVideoSourceEx(kHdmiSource, kHdmiDevice, card_);
        kit_.Quarnel_SetVideoOutput(kHdmiSource, card_);
    });
    connect(bypass_, &QRadioButton::clicked, this, [this] { kit_.Quarnel_SetVideoRelayMode(0, card_); });
    connect(normal_, &QRadioButton::clicked, this, [this] { kit_.Quarnel_SetVideoRelayMode(1, card_); });

    videoMode_ = Read(kit_.Quarnel_GetVideoMode);
    (videoMode_ == 1 ? pal_ : ntsc_)->setChecked(true);
    ShowSync(Read(kit_.Quarnel_GetInnerOrExtraSync));
    // The capture-device inputs show as composite here.
    const uint32_t source = Read(kit_.Quarnel_GetVideoSource);
    (source == 2 ? cvbs2_ : source == 1 ? svideo_ : cvbs_)->setChecked(true);
    (Read(kit_.Quarnel_GetVideoRelayMode) == 1 ? normal_ : bypass_)->setChecked(true);

    connect(&timer_, &QTimer::timeout, this, &CSystemDlg::Tick);
    timer_.start(kTimerMs);
}

// 0 is inner, 1 external and any other value video sync, so one button is checked whatever the
// card returns.
void CSystemDlg::ShowSync(uint32_t sync) {
    (sync == 0 ? innerSync_ : sync == 1 ? externalSync_ : videoSync_)->setChecked(true);
}

void CSystemDlg::Tick() {
    // Tested before the count goes up, so ticks 0, 50 and 100 read the status and the first read
    // does not wait a second.
    if (ticks_ % kTicksPerStatus == 0) {
        uint32_t status = 0;
        kit_.Quarnel_GetVideoInputStatus(&status, card_);
        // Just 1 counts as a signal; 0, kept when the read writes nothing, shows as not connected.
        status_->setText(status == 1 ? QStringLiteral("正常") : QStringLiteral("未连接"));
    }
    ++ticks_;
}

// The card is reset first and read afterwards, so the buttons show what it holds now. A source of
// 10 is neither 0 nor 2 and so checks S-Video here, where the constructor would check CVBS.
void CSystemDlg::RestoreDefaults() {
    kit_.Quarnel_RestoreDefault(card_);
    ShowSync(Read(kit_.Quarnel_GetInnerOrExtraSync));
    // Here the capture-device inputs show as S-Video. The four input buttons
    // are one exclusive group, so checking one of the three also unchecks
    // HDMI: the page never shows two inputs chosen at once.
    const uint32_t source = Read(kit_.Quarnel_GetVideoSource);
    (source == 0 ? cvbs_ : source == 2 ? cvbs2_ : svideo_)->setChecked(true);
    (Read(kit_.Quarnel_GetVideoMode) == 1 ? pal_ : ntsc_)->setChecked(true);
}

uint32_t CSystemDlg::Read(Getter get) const {
    // The value stays 0 when the read fails.
    uint32_t value = 0;
    get(&value, card_);
    return value;
}

}  // namespace qn::demo::playout
