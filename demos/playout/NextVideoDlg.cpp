/*
 * Builds the page for the cued file from the shared control groups and keeps its file details
 * current. The constructor passes kit functions into DveGroup, TimePointGroup and FileInfoPanel,
 * so their buttons and lists call the kit without coming back through this class. A repeating
 * timer then drives Tick, which reads the file's record and passes it to the panel.
 */
#include "demos/playout/NextVideoDlg.h"

#include <QGridLayout>
#include <QGroupBox>

#include "demos/playout/PageControls.h"

namespace qn::demo::playout {

namespace {

constexpr int kTimerMs = 20;

}  // namespace

CNextVideoDlg::CNextVideoDlg(const KitCalls& kit, uint32_t card, QWidget* parent)
    : QWidget(parent), kit_(kit), card_(card) {
    // Mode 0 stands if the read writes nothing, and FrameLines then gives 480 lines.
    uint32_t mode = 0;
    kit_.Quarnel_GetVideoMode(&mode, card_);
    const uint32_t lines = FrameLines(mode);

    auto* layout = new QGridLayout(this);
    // The kit has one DVE switch for played files: it turns on the on-air
    // file's DVE as well.
    layout->addWidget(DveGroup(this, {{1044, 1041, 1042, 1043}, {1048, 1045, 1046, 1047}, 1050},
                               {kit_.Quarnel_MediaEnablePlaybackDve, kit_.Quarnel_MediaNextSetDveSourceWindow,
                                kit_.Quarnel_MediaNextSetDveDestWindow},
                               lines, card_),
                      0, 0);
    layout->addWidget(TimePointGroup(this, {{1085, 1086, 1087, 1088}, {1089, 1090, 1091, 1092}, 1093},
                                     kit_.Quarnel_MediaNextSeek, card_),
                      1, 0);
    auto* file = new QGroupBox(QStringLiteral("文件信息"), this);
    info_ =
        new FileInfoPanel(new QGridLayout(file), file, {1033, 1034, 1035, 1036, 1059},
                          kit_.Quarnel_MediaNextSetDvdSubPictureIndex, kit_.Quarnel_MediaNextSetDvdAudioIndex, card_);
    layout->addWidget(file, 0, 1, 2, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);

    connect(&timer_, &QTimer::timeout, this, &CNextVideoDlg::Tick);
    timer_.start(kTimerMs);
}

void CNextVideoDlg::Tick() {
    // Zeroed on each tick, so a read that fills in nothing hands the panel zeros and not stray
    // values.
    MediaFileInformation info{};
    kit_.Quarnel_MediaNextGetFileInformation(&info, card_);
    info_->Show(info);
}

}  // namespace qn::demo::playout
