// The control groups the file and capture pages share: the DVE windows with
// their "DVE设置" button, the in and out points with "打点设置", a picture
// adjustment bar with its value label, and the file's length, size and DVD
// stream lists that the file pages' timers keep up to date.
#pragma once

#include <QGroupBox>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>

#include "demos/common/FilePoints.h"
#include "demos/common/KitCalls.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollBar;
class QWidget;

namespace qn::demo::playout {

QString PageId(int id);

// The widget with its object name "id<N>".
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(PageId(id));
    return widget;
}

// The output frame's lines in a video mode (1 is the 25 frames/s mode).
uint32_t FrameLines(uint32_t videoMode);

using CardSwitch = uint32_t (*)(uint32_t card);
using DveWindow = uint32_t (*)(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t card);
using CardValue = uint32_t (*)(uint32_t value, uint32_t card);
using TimePointSeek = uint32_t (*)(PackedTimeCode in, PackedTimeCode out, uint32_t card);

// Source x, y, width, height, then destination x, y, width, height, then the button.
struct DveIds {
    std::array<int, 4> source, dest;
    int button;
};
struct DveCalls {
    CardSwitch enable;
    DveWindow source, dest;
};

// The DVE windows, both starting as the whole frame (720 x `lines`). The
// button switches the DVE on and sends both windows: a source field without
// a number counts as 0, a destination field without one repeats the source's.
QGroupBox* DveGroup(QWidget* parent, const DveIds& ids, DveCalls calls, uint32_t lines, uint32_t card);

// Hours, minutes, seconds, frames of the in point, the same of the out
// point, then the button.
struct TimePointIds {
    std::array<int, 4> in, out;
    int button;
};

// The in and out points ("00" each). The button checks both (ReadTimePoint)
// and seeks; a bad field shows "请检查参数设置是否正确！" and sends nothing.
QGroupBox* TimePointGroup(QWidget* parent, const TimePointIds& ids, TimePointSeek seek, uint32_t card);

// A picture adjustment bar (0 to 255 at `value`) in row `row` of `grid`
// with its caption and its value label ("C:" etc.; with the value when
// `showValue`). A line step moves it by 1, a page step by 10, anything else
// (dragging) keeps the position it had (demos/common/StepScrollBar.h); the
// value is sent, set and shown.
QScrollBar* AdjustmentBar(QGridLayout* grid, int row, int barId, int labelId, const QString& caption,
                          const QString& prefix, uint32_t value, bool showValue, CardValue set, uint32_t card);

// The file's length, width and height, and its DVD sub-picture and audio
// lists; a choice in a list sends its position.
class FileInfoPanel : public QObject {
    Q_OBJECT

public:
    struct Ids {
        int length, width, height, subPicture, audio;
    };
    // The labels go into rows 0-2 and the lists into rows 3-4 of `grid`.
    FileInfoPanel(QGridLayout* grid, QWidget* parent, const Ids& ids, CardValue subPicture, CardValue audio,
                  uint32_t card);

    // Shows the record; each list is emptied when its count changed and
    // built again (no kit call) with its first entry chosen.
    void Show(const MediaFileInformation& info);

private:
    static void Fill(QComboBox* list, const std::vector<std::string>& entries);

    QLabel* length_;
    QLabel* width_;
    QLabel* height_;
    QComboBox* subPicture_;
    QComboBox* audio_;
    DvdListKeeper subPictureKeeper_;
    DvdListKeeper audioKeeper_;
};

}  // namespace qn::demo::playout
