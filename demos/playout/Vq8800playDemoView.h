// The playout demo's main view: the file line with its play controls, the
// output and input previews with their level bars, the board information, a
// few switches and the five tab pages. Every kit call passes the card index
// chosen at start-up last.
//
// Two threads: the window's (every handler and the 20 ms timer) and the
// switch thread (SwitchThread.h), which reopens the chosen file at each end
// of the on-air file. Shut-down (run by the main window's close, before any
// widget goes) stops the timers and the switch thread and closes the card.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "demos/common/KitCalls.h"
#include "demos/playout/SwitchThread.h"
#include "platform/os/Os.h"

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qn::demo::playout {

class CAudioDlg;
class CCaptureDlg;
class CNextVideoDlg;
class CCurVideoDlg;
class PreviewWidget;
class CSystemDlg;

// The title of the demo's message boxes.
QString DemoTitle();

class CVq8800playDemoView : public QWidget {
    Q_OBJECT

public:
    // Builds the form; the kit is first called by InitialUpdate.
    CVq8800playDemoView(const KitCalls& kit, uint32_t cardIndex, uint32_t cardCount, QWidget* parent);
    ~CVq8800playDemoView() override;

    // The view's start-up: opens the card (one owned in the machine, or card 1
    // without hardware when none is installed), starts the switch thread,
    // binds the previews and bars, reads the board information and makes the
    // pages. False, after "Card open failed!", when the card does not open.
    bool InitialUpdate();
    // Stops the timers, ends the switch thread and closes the card; runs once
    // for an opened card, and does nothing otherwise.
    void Shutdown();
    // One tick of the 20 ms timer: time code and the two files' states.
    void Tick();

    // ---- for tests
    uint32_t CardIndex() const { return card_; }
    bool CardOpened() const { return cardOpened_; }
    qn::os::Handle EndOfFileEvent() const { return endOfFile_; }
    const SwitchThread& Switcher() const { return *switcher_; }
    CSystemDlg* System() const { return system_; }
    CAudioDlg* Audio() const { return audio_; }
    CCurVideoDlg* OnAir() const { return onAir_; }
    CNextVideoDlg* Cued() const { return cued_; }
    CCaptureDlg* Capture() const { return capture_; }
    QTimer& Timer() { return timer_; }
    PreviewWidget* Preview(int id) const;

private:
    struct PanelIds {
        int picture, left, right;
    };
    // A picture with its left and right bars, and a row for its check boxes.
    QFrame* PicturePanel(PanelIds ids, PreviewWidget** picture, PreviewWidget** left, PreviewWidget** right,
                         QHBoxLayout** checks);
    void BuildForm();
    void BuildPages();
    void Browse();
    void PlayPause();
    void StopPlayback();
    void Switch();
    void SetRate();
    using BarMode = uint32_t (*)(uint32_t bar, uint32_t mode, QnWindow window, uint32_t card);
    // Both bars of a pair: over the previewed picture, or each in its widget in `windowMode`.
    void SetBars(BarMode set, bool inPicture, uint32_t windowMode, PreviewWidget* left, PreviewWidget* right);
    void OutputBars(bool inPicture);
    void InputBars(bool inPicture);
    void SetPlaying(bool playing);

    const KitCalls& kit_;
    uint32_t card_;
    const uint32_t cardCount_;
    uint32_t videoMode_ = 0;
    uint32_t analyse_ = 1;
    bool playing_ = false;
    // Set by any successful open, so that shut-down closes the card also
    // when it runs without hardware.
    bool cardOpened_ = false;
    qn::os::Handle endOfFile_ = qn::os::kNullHandle;
    std::unique_ptr<SwitchThread> switcher_;
    QTimer timer_;

    QLineEdit* fileName_ = nullptr;             // 1000
    QPushButton* play_ = nullptr;               // 1003
    QLineEdit* timeCode_ = nullptr;             // 1008
    QLabel* onAirState_ = nullptr;              // 1058
    QLabel* cuedState_ = nullptr;               // 1065
    QLineEdit* rate_ = nullptr;                 // 1018
    QLineEdit* serial_ = nullptr;               // 1014
    QLineEdit* fpgaVersion_ = nullptr;          // 1015
    QLineEdit* boardVersion_ = nullptr;         // 1016
    QLineEdit* logName_ = nullptr;              // 1026
    QCheckBox* outputPreview_ = nullptr;        // 1077
    QCheckBox* inputPreview_ = nullptr;         // 1078
    QCheckBox* outputBarsInPicture_ = nullptr;  // 1097
    QCheckBox* inputBarsInPicture_ = nullptr;   // 1124
    QCheckBox* safeMargins_ = nullptr;          // 1114
    QCheckBox* analyseFile_ = nullptr;          // 1079
    QCheckBox* dvdSubPicture_ = nullptr;        // 1080
    QCheckBox* writeCard_ = nullptr;            // 1081
    QCheckBox* writeLog_ = nullptr;             // 1082
    PreviewWidget* outputPicture_ = nullptr;    // 1005
    PreviewWidget* inputPicture_ = nullptr;     // 1006
    PreviewWidget* outputLeft_ = nullptr;       // 1098
    PreviewWidget* outputRight_ = nullptr;      // 1099
    PreviewWidget* inputLeft_ = nullptr;        // 1100
    PreviewWidget* inputRight_ = nullptr;       // 1101
    QTabWidget* tabs_ = nullptr;                // 1001
    CSystemDlg* system_ = nullptr;
    CAudioDlg* audio_ = nullptr;
    CCurVideoDlg* onAir_ = nullptr;
    CNextVideoDlg* cued_ = nullptr;
    CCaptureDlg* capture_ = nullptr;
};

}  // namespace qn::demo::playout
