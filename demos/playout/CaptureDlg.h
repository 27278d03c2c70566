// The capture and recording page ("采集设置"): the live input's DVE windows
// and the card's input picture adjustments, the HDMI capture device's
// crossbar settings, and the recorder: its configuration, the file, start,
// stop and the length recorded so far.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "demos/common/KitCalls.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qn::demo::playout {

class CCaptureDlg : public QWidget {
    Q_OBJECT

public:
    // Reads the video mode and the input adjustments, fills the controls
    // and starts the 20 ms timer.
    CCaptureDlg(const KitCalls& kit, uint32_t card, QWidget* parent);

    // One tick of the timer: while a recording file is open, the length recorded.
    void Tick();
    void StopTimer() { timer_.stop(); }
    QTimer& Timer() { return timer_; }

    // The configuration as the controls set it (what "录制设置" sends).
    RecorderConfiguration Configuration() const;
    // The recorder source start and stop use: the last configured.
    uint32_t Source() const { return source_; }
    bool RecorderOpened() const { return opened_; }

private:
    QWidget* RecorderGroup();
    QWidget* AdjustmentGroup();
    void ChooseFile();

    const KitCalls& kit_;
    const uint32_t card_;
    uint32_t source_ = 2;
    bool opened_ = false;
    QTimer timer_;
    QComboBox* type_ = nullptr;        // 1149
    QLineEdit* bitRate_ = nullptr;     // 1136
    QComboBox* format_ = nullptr;      // 1137
    QComboBox* sourceList_ = nullptr;  // 1138
    QComboBox* aspect_ = nullptr;      // 1150
    QRadioButton* vbr_ = nullptr;      // 1029
    QLineEdit* quality_ = nullptr;     // 1022
    QRadioButton* small_ = nullptr;    // 1025
    QLineEdit* file_ = nullptr;        // 1140
    QLabel* length_ = nullptr;         // 1159
};

}  // namespace qn::demo::playout
