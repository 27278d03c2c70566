// The on-air file page ("在播文件"): the on-air file's length, size and DVD
// streams, and for it the DVE windows, in and out points, mosaic, picture
// adjustments; for the output the transition, the overlay-graphics layer,
// the order of played and captured video, first-frame pause, the window-ratio
// adjustment, a background picture and a snapshot to a file.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "demos/common/KitCalls.h"

class QLineEdit;
class QPushButton;

namespace qn::demo::playout {

class FileInfoPanel;

class CCurVideoDlg : public QWidget {
    Q_OBJECT

public:
    // Reads the video mode, fills the controls and starts the 20 ms timer;
    // sends no setting.
    CCurVideoDlg(const KitCalls& kit, uint32_t card, QWidget* parent);

    // One tick of the timer: the on-air file's information.
    void Tick();
    void StopTimer() { timer_.stop(); }
    QTimer& Timer() { return timer_; }

    // Where the snapshot goes: "vq8k_1.bmp" in the program's folder.
    static QString SnapshotPath();

private:
    QWidget* MosaicGroup();
    QWidget* OutputGroup();
    QWidget* AdjustmentGroup();
    void ShowMosaic();
    void ToggleOverlay();
    void ChooseBackground();

    const KitCalls& kit_;
    const uint32_t card_;
    uint32_t lines_ = 480;
    bool overlayOn_ = true;
    QTimer timer_;
    FileInfoPanel* info_ = nullptr;
    QLineEdit* mosaic_[5] = {};  // x, y, width, height, strength
    QLineEdit* transitionLength_ = nullptr;
    QPushButton* overlay_ = nullptr;
};

}  // namespace qn::demo::playout
