// The caption and moving-graphics dialogs of a card window.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

#include "demos/common/KitCalls.h"
#include "demos/overlay/AreaMover.h"
#include "demos/overlay/WndThread.h"

class QLabel;
class QScrollBar;

namespace qn::demo::overlay {

// "Character Display": "显示字幕" (1100) renders the caption frame, and the
// card's worker waits 100 ms and publishes it; "确定" and "取消" only close
// (the caption stays on air).
class CCharacterDisplay : public QDialog {
    Q_OBJECT

public:
    CCharacterDisplay(CWndThread& worker, QWidget* parent = nullptr);
    void ShowCaption();

private:
    CWndThread& worker_;
};

// "Video Area Move": the direction (UP 1039, DOWN 1040, RIGHT 1038, LEFT
// 1037, STOP 1041), the object in "对象选择" (图片 1102, 文本 1103), the
// speed bar (1043, 1 to 20, line step 1, page step 4; a drag leaves it
// where it was: demos/common/StepScrollBar.h) with its label (1044,
// "Speed Sel  %d  "), "Open File" (1042) and "Return" (1). The motion is an
// AreaMover, closed once the dialog is gone.
class CPictureAreaMove : public QDialog {
    Q_OBJECT

public:
    CPictureAreaMove(const KitCalls& kit, uint32_t card, const QString& eventName, CWndThread& worker,
                     QWidget* parent = nullptr);
    ~CPictureAreaMove() override;

    AreaMover& Mover() { return *mover_; }
    void OpenFile();
    void done(int result) override;

private:
    void ShowSpeed(int step);

    std::unique_ptr<AreaMover> mover_;
    QScrollBar* speed_ = nullptr;
    QLabel* speedLabel_ = nullptr;
};

}  // namespace qn::demo::overlay
