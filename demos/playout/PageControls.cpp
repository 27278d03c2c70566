/*
 * Builds groups of Qt controls and ties them to kit functions that the caller passes in, so one
 * group can serve pages with different kit calls. The DVE and time point builders return a box
 * whose button handler reads the edit fields at the click, turns them into numbers and sends them
 * for the given card. FileInfoPanel works in both directions: Show puts a file record into labels
 * and lists, and a choice in a list goes out to the kit.
 */
#include "demos/playout/PageControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <optional>
#include <string>

#include "demos/common/DemoText.h"
#include "demos/common/StepScrollBar.h"
#include "demos/playout/Vq8800playDemoView.h"

namespace qn::demo::playout {

namespace {

constexpr int kAdjustmentMax = 255;
constexpr int kLineStep = 1;
constexpr int kPageStep = 10;

QLineEdit* Edit(int id, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(PageId(id));
    edit->setMaximumWidth(64);
    return edit;
}

// No value means the text did not scan as a decimal number, which DveGroup must tell apart from a
// typed 0.
std::optional<int32_t> Number(const QLineEdit* edit) { return ScanDecimal(edit->text().toStdString()); }

}  // namespace

QString PageId(int id) { return QStringLiteral("id%1").arg(id); }

// Mode 1 gives 576 lines and every other value gives 480, the 0 of an unread mode included.
uint32_t FrameLines(uint32_t videoMode) { return videoMode == 1 ? 576 : 480; }

QGroupBox* DveGroup(QWidget* parent, const DveIds& ids, DveCalls calls, uint32_t lines, uint32_t card) {
    auto* box = new QGroupBox(QStringLiteral("DVE"), parent);
    auto* grid = new QGridLayout(box);
    const QString captions[2][4] = {
        {QStringLiteral("源X"), QStringLiteral("源Y"), QStringLiteral("源宽度"), QStringLiteral("源高度")},
        {QStringLiteral("目的X"), QStringLiteral("目的Y"), QStringLiteral("目的宽度"), QStringLiteral("目的高度")}};
    const QString initial[4] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("720"),
                                QString::number(lines)};
    std::array<QLineEdit*, 4> source{}, dest{};
    for (int i = 0; i < 4; ++i) {
        source[i] = Edit(ids.source[i], initial[i], box);
        dest[i] = Edit(ids.dest[i], initial[i], box);
        grid->addWidget(new QLabel(captions[0][i], box), 0, 2 * i);
        grid->addWidget(source[i], 0, 2 * i + 1);
        grid->addWidget(new QLabel(captions[1][i], box), 1, 2 * i);
        grid->addWidget(dest[i], 1, 2 * i + 1);
    }
    auto* button = new QPushButton(QStringLiteral("DVE设置"), box);
    button->setObjectName(PageId(ids.button));
    grid->addWidget(button, 0, 8, 2, 1);
    // The arrays are captured by value because they are locals, gone by the time of a click. The
    // fields they point to are children of the box, which is also the connection's context, so the
    // handler cannot run after the box is gone.
    QObject::connect(button, &QPushButton::clicked, box, [calls, card, source, dest] {
        calls.enable(card);
        uint32_t s[4], d[4];
        for (int i = 0; i < 4; ++i) {
            s[i] = static_cast<uint32_t>(Number(source[i]).value_or(0));
            const std::optional<int32_t> value = Number(dest[i]);
            // With source fields 100, 50, 360, 288 and destination fields 0, 0, blank, 288 the
            // destination width becomes s[2], that is 360, while the typed zeros stay 0.
            d[i] = value ? static_cast<uint32_t>(*value) : s[i];
        }
        calls.source(s[0], s[1], s[2], s[3], card);
        calls.dest(d[0], d[1], d[2], d[3], card);
    });
    return box;
}

QGroupBox* TimePointGroup(QWidget* parent, const TimePointIds& ids, TimePointSeek seek, uint32_t card) {
    auto* box = new QGroupBox(QStringLiteral("打点"), parent);
    auto* grid = new QGridLayout(box);
    const QString captions[4] = {QStringLiteral("时"), QStringLiteral("分"), QStringLiteral("秒"),
                                 QStringLiteral("帧")};
    std::array<QLineEdit*, 4> in{}, out{};
    grid->addWidget(new QLabel(QStringLiteral("入点"), box), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("出点"), box), 1, 0);
    // The caption follows its field as the unit: for i = 3 the field is in column 7 and the
    // caption in column 8, so the button goes to column 9.
    for (int i = 0; i < 4; ++i) {
        in[i] = Edit(ids.in[i], QStringLiteral("00"), box);
        out[i] = Edit(ids.out[i], QStringLiteral("00"), box);
        grid->addWidget(in[i], 0, 2 * i + 1);
        grid->addWidget(new QLabel(captions[i], box), 0, 2 * i + 2);
        grid->addWidget(out[i], 1, 2 * i + 1);
        grid->addWidget(new QLabel(captions[i], box), 1, 2 * i + 2);
    }
    auto* button = new QPushButton(QStringLiteral("打点设置"), box);
    button->setObjectName(PageId(ids.button));
    grid->addWidget(button, 0, 9, 2, 1);
    QObject::connect(button, &QPushButton::clicked, box, [box, seek, card, in, out] {
        const auto read = [](const std::array<QLineEdit*, 4>& edits) {
            std::array<std::string, 4> texts;
            for (int i = 0; i < 4; ++i) texts[i] = edits[i]->text().toStdString();
            return ReadTimePoint({texts[0], texts[1], texts[2], texts[3]});
        };
        const std::optional<uint32_t> start = read(in);
        // The out point is read only after a good in point; a bad in point leaves stop empty too,
        // so the one test below covers both and start is set whenever seek is reached.
        const std::optional<uint32_t> stop = start ? read(out) : std::nullopt;
        if (!stop) {
            QMessageBox::warning(box, DemoTitle(), QStringLiteral("请检查参数设置是否正确！"));
            return;
        }
        seek(*start, *stop, card);
    });
    return box;
}

QScrollBar* AdjustmentBar(QGridLayout* grid, int row, int barId, int labelId, const QString& caption,
                          const QString& prefix, uint32_t value, bool showValue, CardValue set, uint32_t card) {
    // The grid must already be installed on a widget, or the bar and labels get no parent.
    QWidget* parent = grid->parentWidget();
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(PageId(barId));
    bar->setRange(0, kAdjustmentMax);
    bar->setSingleStep(kLineStep);
    bar->setPageStep(kPageStep);
    // Limited before the cast, so a card value of 300 becomes 255 and a huge one cannot turn
    // negative. No handler is attached yet, so the starting value is not sent back to the card.
    bar->setValue(static_cast<int>(std::min<uint32_t>(value, kAdjustmentMax)));
    bar->setMinimumWidth(160);
    auto* label = new QLabel(showValue ? prefix + QString::number(bar->value()) : prefix, parent);
    label->setObjectName(PageId(labelId));
    label->setMinimumWidth(48);
    grid->addWidget(new QLabel(caption, parent), row, 0);
    grid->addWidget(bar, row, 1);
    grid->addWidget(label, row, 2);
    StepOnly(bar, [label, prefix, set, card](int position) {
        set(static_cast<uint32_t>(position), card);
        // showValue governs the starting text alone: a label that starts as the bare prefix gains
        // the number with the first step.
        label->setText(prefix + QString::number(position));
    });
    return bar;
}

FileInfoPanel::FileInfoPanel(QGridLayout* grid, QWidget* parent, const Ids& ids, CardValue subPicture, CardValue audio,
                             uint32_t card)
    : QObject(parent) {
    const auto label = [&](int id, const QString& text) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(PageId(id));
        return l;
    };
    length_ = label(ids.length, QStringLiteral("00:00:00:00"));
    width_ = label(ids.width, QStringLiteral("0"));
    height_ = label(ids.height, QStringLiteral("0"));
    subPicture_ = new QComboBox(parent);
    subPicture_->setObjectName(PageId(ids.subPicture));
    audio_ = new QComboBox(parent);
    audio_->setObjectName(PageId(ids.audio));
    const std::pair<QString, QWidget*> rows[] = {{QStringLiteral("长度"), length_},
                                                 {QStringLiteral("宽度"), width_},
                                                 {QStringLiteral("高度"), height_},
                                                 {QStringLiteral("DVD字幕"), subPicture_},
                                                 {QStringLiteral("DVD语言"), audio_}};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(new QLabel(rows[row].first, parent), row, 0);
        grid->addWidget(rows[row].second, row, 1);
    }
    // The position is cast to unsigned, so the -1 of an emptied list would go out as 4294967295;
    // Fill blocks the signals to keep that from the kit.
    connect(subPicture_, &QComboBox::currentIndexChanged, this,
            [subPicture, card](int position) { subPicture(static_cast<uint32_t>(position), card); });
    connect(audio_, &QComboBox::currentIndexChanged, this,
            [audio, card](int position) { audio(static_cast<uint32_t>(position), card); });
}

void FileInfoPanel::Show(const MediaFileInformation& info) {
    length_->setText(QString::fromStdString(FormatTimeCode(info.duration)));
    width_->setText(QString::number(info.width));
    height_->setText(QString::number(info.height));
    // Update gets the list's own stream count first and the other list's second, hence the swapped
    // order for audio. When it returns nothing the list is left alone, so the user's choice
    // survives the steady calls from a page's timer.
    if (auto entries = subPictureKeeper_.Update(info.dvdSubPictureStreams, info.dvdAudioStreams)) {
        Fill(subPicture_, *entries);
    }
    if (auto entries = audioKeeper_.Update(info.dvdAudioStreams, info.dvdSubPictureStreams)) Fill(audio_, *entries);
}

void FileInfoPanel::Fill(QComboBox* list, const std::vector<std::string>& entries) {
    const QSignalBlocker quiet(list);
    list->clear();
    for (const std::string& entry : entries) list->addItem(QString::fromStdString(entry));
    if (list->count() > 0) list->setCurrentIndex(0);
}

}  // namespace qn::demo::playout
