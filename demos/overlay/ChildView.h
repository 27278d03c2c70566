// The client view of a card window: it paints two status lines at (0, 0)
// and (0, 30) and carries the window's commands (open a TGA picture and put
// it on air, clear, the write-speed test, colour bars, the caption and the
// moving graphics). The card's kit
// calls and overlay-buffer writes run on the card's worker (WndThread.h).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "demos/common/KitCalls.h"
#include "demos/common/tga/TgaReader.h"
#include "demos/overlay/WndThread.h"

namespace qn::demo::overlay {

// The reader of the windows' pictures: a file that does not open shows its
// path, a short file beeps.
tga::TgaReader PictureReader(QWidget* parent);

class CChildView : public QWidget {
    Q_OBJECT

public:
    // For `card`, opened as overlay client; the view's worker closes it.
    CChildView(const KitCalls& kit, uint32_t card, const QString& eventName, QWidget* parent = nullptr);
    ~CChildView() override;

    uint32_t CardIndex() const { return card_; }
    QString EventName() const { return eventName_; }
    CWndThread& Worker() { return *worker_; }
    QString StatusLine(int line) const { return lines_[line]; }
    // The last write-speed test's result ("" before the first).
    QString SpeedResult() const { return speedResult_; }

    // ---- the commands
    void OpenPictures();
    void ClearBoard();
    void SpeedTest();
    void ColorBars();
    // "Character Display" and "Video Area Move" (MoveDialogs.h), modal.
    void CharacterDisplay();
    void VideoMove();
    // Ends the worker and closes the card (again: nothing).
    void Shutdown();

    // The open command's file filter.
    static QString PictureFilter();
    static constexpr int kMaxPictures = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowSpeedResult(uint32_t milliseconds);

    const KitCalls& kit_;
    const uint32_t card_;
    const QString eventName_;
    QString lines_[2];
    QString speedResult_;
    bool showResult_ = false;  // the result is painted at the next paint only
    std::unique_ptr<CWndThread> worker_;
};

}  // namespace qn::demo::overlay
