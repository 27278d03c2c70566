// The playout view's start-up, its timer, the handlers of its controls and
// shut-down.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <string>

#include "demos/common/DemoText.h"
#include "demos/playout/AudioDlg.h"
#include "demos/playout/CaptureDlg.h"
#include "demos/playout/NextVideoDlg.h"
#include "demos/playout/CurVideoDlg.h"
#include "demos/playout/Vq8800playDemoView.h"
#include "demos/playout/PreviewWidget.h"
#include "demos/playout/SystemDlg.h"

namespace qn::demo::playout {

namespace {

// Both ways of opening ask for ownership; the second adds the flag for running without hardware.
constexpr uint32_t kOpenOwner = QN_OPEN_OWNER;
constexpr uint32_t kOpenOwnerWithoutHardware = QN_OPEN_OWNER | QN_OPEN_NO_HARDWARE;
// The card opened without hardware when none is installed.
constexpr uint32_t kNoHardwareCard = 1;
// 20 ms gives up to 50 updates a second.
constexpr int kTimerMs = 20;
// Bar modes: a bar in its window growing upward (playback) or hanging
// downward (captured stream), or over the previewed picture.
constexpr uint32_t kPlaybackBarInWindow = 1;
constexpr uint32_t kCapturedBarInWindow = 2;
constexpr uint32_t kBarInPicture = 5;
// Bars are numbered from 1, unlike the preview indexes, which start at 0.
constexpr uint32_t kLeftBar = 1;
constexpr uint32_t kRightBar = 2;
// How much of the file the analysis reads, as the kit takes it.
constexpr uint32_t kAnalysisScan = 80;
// Waited in Shutdown between stopping the timers and stopping the switch thread.
constexpr uint32_t kShutdownPauseMs = 100;

// Label and pattern list alternate, parted by a single bar, and a double bar ends the list. Browse
// has it converted before giving it to Qt, so a new extension belongs in both the label and the
// pattern half.
const char kMediaFilter[] =
    "Media Files (*.dat; *.mpg; *.vob; *.m2p; *.ts; *.m2t; *.pes; *.m2v; *.m1v; *.m2a; *.mpv; *.rm; *.rmvb; "
    "*.avi; *.asf; *.wmv ; *.mp3 ; *.wav;*.mkv;*.mxf;*.Flv)|*.dat; *.mpg; *.vob; *.m2p; *.ts; *.m2t; *.pes; "
    "*.m2v; *.m1v; *.m2a; *.mpv; *.rm; *.rmvb; *.avi; *.asf; *.wmv ; *.mp3 ; *.wav;*.mkv;*.mxf;*.flv|All "
    "Files(*.*)|*.*||";

// The two files read their state differently: 1 means paused for the on-air file but opened for
// the cued one, and 2 and 3 have a text only on air. Any other number, including the 0 that Tick
// presets, reads as empty.
QString StateText(uint32_t state, bool cued) {
    if (cued) return state == 1 ? QStringLiteral("打开") : QStringLiteral("空");
    switch (state) {
        case 1:
            return QStringLiteral("暂停");
        case 2:
            return QStringLiteral("播放");
        case 3:
            return QStringLiteral("停止");
        default:
            return QStringLiteral("空");
    }
}

}  // namespace

// The order matters: the card is opened first because every later kit call names it, the
// end-of-file event is created before the thread that is started on it, and the pages come once
// the card is open.
bool CVq8800playDemoView::InitialUpdate() {
    SetPlaying(false);
    uint32_t opened = 0;
    if (cardCount_ > 0) {
        opened = kit_.Quarnel_OpenCard(kOpenOwner, card_);
    } else {
        // Replaces the index for good, so all later calls and the pages use card 1; the
        // application reads it back through CardIndex.
        card_ = kNoHardwareCard;
        opened = kit_.Quarnel_OpenCard(kOpenOwnerWithoutHardware, card_);
    }
    if (opened == 0) {
        QMessageBox::warning(this, DemoTitle(), QStringLiteral("Card open failed!"));
        return false;
    }
    // Set before anything else can end the start-up, so that Shutdown closes the card from here
    // on.
    cardOpened_ = true;

    switcher_ = std::make_unique<SwitchThread>(kit_, card_);
    if (!switcher_->CreateStopEvent()) return true;
    // The card number makes the name differ for each card: card 0 gives a name ending in Event0,
    // card 1 one ending in Event1.
    const std::wstring eventName = L"QuarnelVq8800playEndOfFilePlaybackEvent" + std::to_wstring(card_);
    QnHandle event = 0;
    kit_.Quarnel_InitialEndOfFilePlaybackEvent(eventName.c_str(), &event, card_);
    endOfFile_ = event;
    switcher_->Start(endOfFile_);

    // Previews: output 0 and input 1, the picture two pixels narrower than
    // the control; only the output is drawn at first.
    for (auto [index, picture] : {std::pair<uint32_t, PreviewWidget*>{0, outputPicture_}, {1, inputPicture_}}) {
        kit_.Quarnel_VideoPreviewWindowSet(index, picture->Window(), 0, 0, picture->width() - 2, picture->height(),
                                           card_);
    }
    outputPreview_->setChecked(true);
    writeCard_->setChecked(true);
    // Called directly because setChecked above does not run the box's click handler.
    kit_.Quarnel_EnableVideoPreviewWindow(0, card_);
    inputPreview_->setChecked(false);

    outputBarsInPicture_->setChecked(false);
    // Binds each bar to its own widget, matching the unchecked box.
    OutputBars(false);
    InputBars(false);

    kit_.Quarnel_CapturedStreamEnablePlaybackDve(card_);
    kit_.Quarnel_CapturedStreamSetDelayTime(5, 0, card_);
    uint32_t mode = 0;
    kit_.Quarnel_GetVideoMode(&mode, card_);
    videoMode_ = mode;

    // Ticks are delivered by the event loop, which the program enters after start-up, so the
    // fields below are filled before the first one.
    timer_.start(kTimerMs);
    rate_->setText(QStringLiteral("1"));
    analyseFile_->setChecked(true);
    analyse_ = 1;
    dvdSubPicture_->setChecked(true);

    uint32_t value = 0;
    kit_.Quarnel_GetSerialNumber(&value, card_);
    serial_->setText(QString::fromStdString(FormatHex8(value)));
    // Cleared before each read, so that a call that writes nothing shows zero and not the previous
    // number.
    value = 0;
    kit_.Quarnel_GetFPGAVersion(&value, card_);
    fpgaVersion_->setText(QString::fromStdString(FormatVersion(value)));
    value = 0;
    kit_.Quarnel_GetBoardVersion(&value, card_);
    boardVersion_->setText(QString::fromStdString(FormatVersion(value)));

    BuildPages();
    writeLog_->setChecked(true);
    return true;
}

// The pages are children of the tab widget, which deletes them; the members are plain pointers for
// Shutdown, the restore button and the accessors.
void CVq8800playDemoView::BuildPages() {
    system_ = new CSystemDlg(kit_, card_, tabs_);
    audio_ = new CAudioDlg(kit_, card_, tabs_);
    onAir_ = new CCurVideoDlg(kit_, card_, tabs_);
    cued_ = new CNextVideoDlg(kit_, card_, tabs_);
    capture_ = new CCaptureDlg(kit_, card_, tabs_);
    tabs_->addTab(system_, QStringLiteral("系统设置"));
    tabs_->addTab(audio_, QStringLiteral("音频设置"));
    tabs_->addTab(onAir_, QStringLiteral("在播文件"));
    tabs_->addTab(cued_, QStringLiteral("待播文件"));
    tabs_->addTab(capture_, QStringLiteral("采集设置"));
    tabs_->setCurrentIndex(0);
    // Room for the tallest page: its controls are never squeezed together.
    tabs_->setMinimumHeight(std::max(tabs_->minimumHeight(), tabs_->minimumSizeHint().height()));
}

// Works from the callers of the kit down to the card. The timers stop first so that no tick
// reaches a closed card, the thread ends before the event it was started with is closed, and the
// card goes last. Clearing cardOpened_ makes a second call, such as the destructor's, do nothing.
void CVq8800playDemoView::Shutdown() {
    if (!cardOpened_) return;
    timer_.stop();
    // The pages are null when InitialUpdate returned before making them, so each is checked.
    if (system_ != nullptr) system_->StopTimer();
    if (onAir_ != nullptr) onAir_->StopTimer();
    if (cued_ != nullptr) cued_->StopTimer();
    if (capture_ != nullptr) capture_->StopTimer();
    qn::os::Sleep(kShutdownPauseMs);
    // The stop event first, then the end-of-file event, which wakes the
    // thread; it ends without opening anything.
    if (switcher_ != nullptr) switcher_->Stop();
    kit_.Quarnel_CloseEndOfFilePlaybackEvent(endOfFile_, card_);
    endOfFile_ = qn::os::kNullHandle;
    kit_.Quarnel_CloseCard(card_);
    cardOpened_ = false;
}

// Polls the card rather than tracking it, so the labels also follow changes that no button caused,
// such as a file reaching its end. It leaves playing_ and the play button alone.
void CVq8800playDemoView::Tick() {
    uint32_t timeCode = 0;
    kit_.Quarnel_MediaGetTimeCode(&timeCode, card_);
    timeCode_->setText(QString::fromStdString(FormatTimeCode(timeCode)));
    uint32_t state = 0;
    kit_.Quarnel_MediaGetStatus(&state, card_);
    onAirState_->setText(StateText(state, false));
    state = 0;
    kit_.Quarnel_MediaNextGetStatus(&state, card_);
    cuedState_->setText(StateText(state, true));
}

// The button names what the next click will do: "暂停" while playing, "播放" otherwise. No kit call is
// made here, so callers must do that themselves.
void CVq8800playDemoView::SetPlaying(bool playing) {
    playing_ = playing;
    play_->setText(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
}

// The flag is flipped first, and its new value selects the branch. Playback is enabled before play
// is asked for; pausing leaves it enabled, while StopPlayback turns it off.
void CVq8800playDemoView::PlayPause() {
    SetPlaying(!playing_);
    if (playing_) {
        kit_.Quarnel_EnableMediaFilePlayback(card_);
        kit_.Quarnel_MediaPlay(card_);
    } else {
        kit_.Quarnel_MediaPause(card_);
    }
}

void CVq8800playDemoView::StopPlayback() {
    SetPlaying(false);
    kit_.Quarnel_MediaStop(card_);
    kit_.Quarnel_DisableMediaFilePlayback(card_);
}

// Sets the flag whatever it was before, so the next click on the play button pauses.
void CVq8800playDemoView::Switch() {
    SetPlaying(true);
    kit_.Quarnel_EnableMediaFilePlayback(card_);
    kit_.Quarnel_MediaSwitch(card_);
}

// The text is read as a float and then widened, so float rounding stays in the value: 1.1 is
// passed on as about 1.10000002.
void CVq8800playDemoView::SetRate() {
    const float rate = ScanFloat(rate_->text().toStdString());
    kit_.Quarnel_MediaSetRate(static_cast<double>(rate), card_);
}

// Serves the output and the input alike, since the two kit functions share one signature. Over the
// picture a bar needs no window, so null is passed and windowMode is ignored. For instance,
// OutputBars(false) sets bar 1 and then bar 2 to mode 1, each with its own widget's window.
void CVq8800playDemoView::SetBars(BarMode set, bool inPicture, uint32_t windowMode, PreviewWidget* left,
                                  PreviewWidget* right) {
    if (inPicture) {
        set(kLeftBar, kBarInPicture, nullptr, card_);
        set(kRightBar, kBarInPicture, nullptr, card_);
    } else {
        set(kLeftBar, windowMode, left->Window(), card_);
        set(kRightBar, windowMode, right->Window(), card_);
    }
}

void CVq8800playDemoView::OutputBars(bool inPicture) {
    SetBars(kit_.Quarnel_MediaSetVolumnShowBarMode, inPicture, kPlaybackBarInWindow, outputLeft_, outputRight_);
}

void CVq8800playDemoView::InputBars(bool inPicture) {
    SetBars(kit_.Quarnel_CapturedStreamSetVolumnShowBarMode, inPicture, kCapturedBarInWindow, inputLeft_, inputRight_);
}

// Chooses a file and opens it as the next one. The on-air file and the play button stay as they
// are. Cancelling returns before anything has been changed.
void CVq8800playDemoView::Browse() {
    QFileDialog dialog(this, QStringLiteral("播放节目"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(QString::fromStdString(FileDialogFilters(kMediaFilter)).split(QStringLiteral(";;")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString chosen = dialog.selectedFiles().front();
    const std::wstring path = chosen.toStdWString();
    // The path stays chosen whatever follows: the switch thread opens it again
    // at the next end of file.
    switcher_->SetPath(path);
    fileName_->setText(chosen);

    // A failed analysis is tried once more, and only a second failure warns and keeps the file
    // from being opened here. With analysis off, the demultiplexer number is not set and the file
    // goes straight to the open.
    if (analyse_ != 0) {
        MediaFileInformation info{};
        uint32_t failed = 0;
        kit_.Quarnel_GetAnalyzedMediaFileInformation(path.c_str(), kAnalysisScan, &failed, &info, card_);
        if (failed != 0) {
            // Cleared so that the second check sees the result of the second try alone.
            failed = 0;
            kit_.Quarnel_GetAnalyzedMediaFileInformation(path.c_str(), kAnalysisScan, &failed, &info, card_);
            if (failed != 0) {
                QMessageBox::warning(this, DemoTitle(), QStringLiteral("素材文件存在问题，请重新转码！"));
                return;
            }
        }
        // Comes before the open below, so the number found by the analysis is already set when the
        // file is opened.
        kit_.Quarnel_MediaNextSetDemultiplexerNumber(info.demultiplexer, card_);
    }
    // Takes the switcher's value, the one the check box changes, so a click made since the last
    // file counts from this open on.
    kit_.Quarnel_MediaSetDVDSubEnable(switcher_->DvdSubPicture(), card_);
    if (kit_.Quarnel_MediaNextOpen(path.c_str(), card_) == 0) {
        QMessageBox::warning(this, DemoTitle(), QStringLiteral("打开文件失败！"));
    }
}

}  // namespace qn::demo::playout
