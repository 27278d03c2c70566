/*
 * Paints two status lines and turns the window's commands into work for one worker. Pictures,
 * colour bars and the clear go straight to that worker, while the caption and motion dialogs
 * borrow it by reference for as long as they run modally. The speed test makes a round trip: the
 * question is asked here, the worker measures, and its callback is queued back to the view, which
 * repaints with the result.
 */
#include "demos/overlay/ChildView.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>

#include <limits>

#include "demos/common/DemoText.h"
#include "demos/common/DemoWidgets.h"
#include "demos/common/tga/TgaReader.h"
#include "demos/overlay/Dialogs.h"
#include "demos/overlay/MoveDialogs.h"

namespace qn::demo::overlay {

namespace {

constexpr int kSecondLineY = 30;

}  // namespace

tga::TgaReader PictureReader(QWidget* parent) { return qn::demo::PictureReader(parent, ProgramName()); }

CChildView::CChildView(const KitCalls& kit, uint32_t card, const QString& eventName, QWidget* parent)
    : QWidget(parent), kit_(kit), card_(card), eventName_(eventName), worker_(std::make_unique<CWndThread>(kit, card)) {
    setObjectName(QStringLiteral("cardView"));
    setAutoFillBackground(true);
    setMinimumSize(640, 120);
}

CChildView::~CChildView() { Shutdown(); }

// Called from both the destructor and the window's close, so Close on the worker may run more than
// once.
void CChildView::Shutdown() { worker_->Close(); }

QString CChildView::PictureFilter() {
    return QString::fromStdString(FileDialogFilters("Picture Files (*.tga) | *.tga | All Files (*.*) | *.* ||"));
}

void CChildView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = rect();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines_[0]);
    const QString second = showResult_ ? speedResult_ : lines_[1];
    painter.drawText(area.adjusted(0, kSecondLineY, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, second);
    showResult_ = false;
}

void CChildView::OpenPictures() {
    QFileDialog dialog(this, QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("tga"));
    dialog.setNameFilter(PictureFilter());
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    const tga::TgaReader reader = PictureReader(this);
    // The overlay buffer holds one frame: the first chosen picture that loads
    // is placed, the rest are not read.
    for (int k = 0; k < files.size() && k < kMaxPictures; ++k) {
        tga::Bitmap picture;
        if (reader.Load(files[k].toStdString(), picture) != tga::kTgaLoaded) continue;
        // The size_t operand makes the product a size_t, the count of 32-bit pixels to copy; the
        // copy is needed because picture ends with this pass of the loop.
        const std::size_t pixels = std::size_t{picture.Width()} * picture.Height();
        worker_->ShowPicture(std::vector<uint32_t>(picture.Pixels(), picture.Pixels() + pixels), picture.Width(),
                             picture.Height());
        return;
    }
}

void CChildView::ClearBoard() { worker_->Clear(); }

void CChildView::SpeedTest() {
    lines_[0] = QStringLiteral(" Write 1000 frames data to board,please wait!");
    lines_[1] = QStringLiteral("It is writing data to board.").leftJustified(74, QLatin1Char(' '));
    // repaint draws at once, so both lines are on screen before the modal question opens.
    repaint();
    CBoardSpeed question(this);
    if (question.exec() == QDialog::Accepted) {
        // The queued call runs ShowSpeedResult on the view's own thread, whichever thread reports
        // the time, because widgets may be painted only there.
        worker_->SpeedTest([this](uint32_t milliseconds) {
            QMetaObject::invokeMethod(
                this, [this, milliseconds] { ShowSpeedResult(milliseconds); }, Qt::QueuedConnection);
        });
        return;
    }
    lines_[0] = QStringLiteral("Board speed test is canceled!").leftJustified(70, QLatin1Char(' '));
    lines_[1] = QString(62, QLatin1Char(' '));
    repaint();
}

void CChildView::ShowSpeedResult(uint32_t milliseconds) {
    // 1000 frames in n ms are 1000 * 1000 / n frames per second: 2000 ms give 500. A time of 0 ms
    // gives infinity instead of a division by zero.
    const double rate = milliseconds == 0 ? std::numeric_limits<double>::infinity() : 1000000.0 / milliseconds;
    speedResult_ = QString::asprintf("spend time：%d ms，%f frame/second", static_cast<int>(milliseconds), rate);
    showResult_ = true;
    repaint();
}

void CChildView::CharacterDisplay() {
    CCharacterDisplay dialog(*worker_, this);
    dialog.exec();
}

void CChildView::VideoMove() {
    CPictureAreaMove dialog(kit_, card_, eventName_, *worker_, this);
    dialog.exec();
}

void CChildView::ColorBars() {
    CColorItem dialog([this](std::vector<uint32_t> frame) { worker_->Publish(std::move(frame)); }, this);
    dialog.exec();
}

}  // namespace qn::demo::overlay
