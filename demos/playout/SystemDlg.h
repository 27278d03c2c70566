// The system settings page ("系统设置"): video standard, sync source, video
// input and video bypass relay, the input signal's status polled once a
// second, and the restore-defaults action the view's "恢复缺省配置" runs.
#pragma once

#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "demos/common/KitCalls.h"

class QLabel;
class QRadioButton;

namespace qn::demo::playout {

class CSystemDlg : public QWidget {
    Q_OBJECT

public:
    // Reads the card's settings into the radio buttons and starts the 20 ms
    // timer.
    CSystemDlg(const KitCalls& kit, uint32_t card, QWidget* parent);

    // Restores the board's defaults and shows the sync source, video input
    // and video standard read afterwards (the relay is not read again).
    void RestoreDefaults();
    // One tick of the page's timer: every 50th tick, the first included,
    // shows the input signal's status.
    void Tick();
    void StopTimer() { timer_.stop(); }
    uint32_t Ticks() const { return ticks_; }
    QTimer& Timer() { return timer_; }

private:
    QRadioButton* Radio(int id, const QString& caption, QWidget* parent);
    using Getter = uint32_t (*)(uint32_t* value, uint32_t card);
    uint32_t Read(Getter get) const;
    void ShowSync(uint32_t sync);

    const KitCalls& kit_;
    const uint32_t card_;
    uint32_t videoMode_ = 0;
    uint32_t ticks_ = 0;
    QTimer timer_;
    QRadioButton* pal_ = nullptr;
    QRadioButton* ntsc_ = nullptr;
    QRadioButton* innerSync_ = nullptr;
    QRadioButton* externalSync_ = nullptr;
    QRadioButton* videoSync_ = nullptr;
    QRadioButton* cvbs_ = nullptr;
    QRadioButton* cvbs2_ = nullptr;
    QRadioButton* svideo_ = nullptr;
    QRadioButton* hdmi_ = nullptr;
    QRadioButton* bypass_ = nullptr;
    QRadioButton* normal_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace qn::demo::playout
