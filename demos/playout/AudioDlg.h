// The audio settings page ("音频设置"): channel and volume of the on-air and
// the cued file, automatic volume of playback and of the captured stream,
// their base volumes, and which audio reaches the output.
#pragma once

#include <QWidget>

#include <cstdint>

#include "demos/common/KitCalls.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace qn::demo::playout {

class CAudioDlg : public QWidget {
    Q_OBJECT

public:
    // Fills the lists and edits with the assumed defaults and the two base
    // volumes read from the card; writes no setting.
    CAudioDlg(const KitCalls& kit, uint32_t card, QWidget* parent);

private:
    using Setter = uint32_t (*)(uint32_t value, uint32_t card);
    using Switch = uint32_t (*)(uint32_t card);
    // An edit with its "设置" button: the button sends the edit's number, or
    // the value it sent last when the edit holds none.
    QLineEdit* VolumeRow(int editId, int buttonId, const QString& label, int32_t* last, Setter setter, int row);
    QComboBox* ChannelRow(int id, const QString& label, uint32_t* kept, Setter setter, int row);
    QPushButton* AutoRow(int id, const QString& label, bool* flag, Switch enable, Switch disable, int row);
    void SendPlaybackMode();

    const KitCalls& kit_;
    const uint32_t card_;
    uint32_t onAirChannel_ = 0;
    uint32_t cuedChannel_ = 0;
    bool playbackAuto_ = false;
    bool capturedAuto_ = false;
    // The last values read from the edits; they start as the edits show them.
    int32_t onAirVolume_ = 255;
    int32_t cuedVolume_ = 255;
    int32_t playbackBaseVolume_ = 0;
    int32_t capturedBaseVolume_ = 0;
    QComboBox* mode_ = nullptr;
    QComboBox* source_ = nullptr;
};

}  // namespace qn::demo::playout
