// The cued file page ("待播文件"): the file waiting to go on air, its length,
// size and DVD streams, and for it the DVE windows and the in and out points.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "demos/common/KitCalls.h"

namespace qn::demo::playout {

class FileInfoPanel;

class CNextVideoDlg : public QWidget {
    Q_OBJECT

public:
    // Reads the video mode, fills the controls and starts the 20 ms timer;
    // sends no setting.
    CNextVideoDlg(const KitCalls& kit, uint32_t card, QWidget* parent);

    // One tick of the timer: the cued file's information.
    void Tick();
    void StopTimer() { timer_.stop(); }
    QTimer& Timer() { return timer_; }

private:
    const KitCalls& kit_;
    const uint32_t card_;
    QTimer timer_;
    FileInfoPanel* info_ = nullptr;
};

}  // namespace qn::demo::playout
