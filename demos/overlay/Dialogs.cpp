/*
 * Builds the demo's small modal dialogs in code and gives results back in two ways. The card
 * choice stores its result in members on a valid OK, and the caller reads them after the dialog
 * closes; the colour bars hand each frame to a callback while the dialog is still open. The speed
 * question and the About box carry no data: the question answers through its dialog code alone.
 */
#include "demos/overlay/Dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "demos/common/DemoWidgets.h"
#include "demos/overlay/ColorBars.h"

namespace qn::demo::overlay {

QString ProgramName() { return QStringLiteral("CgDemoVq8800"); }

namespace {

void Tell(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, ProgramName(), text, QMessageBox::Ok, parent);
    box.exec();
}

QString EventNameOf(int position) { return QStringLiteral("Global Event %1").arg(position); }

}  // namespace

CCardDlg::CCardDlg(uint32_t cardCount, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("板卡选择(Card Select)"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("板卡号(Card Num)"), this), 0, 0);
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("id1000"));
    for (uint32_t card = 0; card < cardCount; ++card) list_->addItem(QStringLiteral("Card %1").arg(card));
    grid->addWidget(list_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("场事件名(Event Name)"), this), 1, 0);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("id1001"));
    grid->addWidget(name_, 1, 1);
    layout->addLayout(grid);
    layout->addLayout(DialogButtonRow(this, QStringLiteral("确定"), QStringLiteral("取消")));
    // With no cards the index is -1 and the name stays empty, so accept refuses the choice.
    if (cardCount > 0) {
        list_->setCurrentIndex(0);
        name_->setText(EventNameOf(0));
    } else {
        list_->setCurrentIndex(-1);
    }
    // Connected after the first selection is set, so the first name is written by hand above;
    // later changes replace whatever was typed.
    connect(list_, &QComboBox::currentIndexChanged, this, [this](int position) {
        if (position >= 0) name_->setText(EventNameOf(position));
    });
}

void CCardDlg::accept() {
    if (list_->currentIndex() < 0) {
        Tell(this, QStringLiteral("A card must be selected!"));
        return;
    }
    // Trimming comes before the check, so a name of blanks counts as empty, and the trimmed form
    // is the one stored.
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        Tell(this, QStringLiteral("The event name can not be empty!"));
        return;
    }
    // Both results are written before the base class closes the dialog; after a cancel Selected
    // stays -1 and EventName empty.
    selected_ = list_->currentIndex();
    eventName_ = name;
    QDialog::accept();
}

CColorItem::CColorItem(Publish publish, QWidget* parent) : QDialog(parent), publish_(std::move(publish)) {
    setWindowTitle(QStringLiteral("彩条(Color bar)"));
    auto* layout = new QVBoxLayout(this);
    const QString captions[kColorBarPatterns] = {QStringLiteral("100-0-100-00  彩条(Color bar)"),
                                                 QStringLiteral("100-0-100-25  彩条(Color bar)"),
                                                 QStringLiteral("100-0-75-00  彩条(Color bar) 推荐(Recommended)")};
    QRadioButton* buttons[kColorBarPatterns] = {};
    for (int pattern = 0; pattern < kColorBarPatterns; ++pattern) {
        auto* button = new QRadioButton(captions[pattern], this);
        button->setObjectName(QStringLiteral("id%1").arg(1029 + pattern));
        // clicked also fires for the button that is already checked, so choosing it again
        // publishes its pattern once more.
        connect(button, &QRadioButton::clicked, this, [this, pattern] { Choose(pattern); });
        layout->addWidget(button);
        buttons[pattern] = button;
    }
    layout->addLayout(DialogButtonRow(this, QStringLiteral("确定(OK)")));
    buttons[2]->setChecked(true);
    // setChecked does not emit clicked, so the recommended pattern is published by hand, still
    // inside the constructor.
    Choose(2);
}

void CColorItem::Choose(int pattern) {
    // An empty callback makes a choice do nothing.
    if (publish_) publish_(ColorBarFrame(pattern));
}

CBoardSpeed::CBoardSpeed(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Board Speed Test"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Are you sure to test writing board speed?"), this));
    layout->addLayout(DialogButtonRow(this, QStringLiteral("OK"), QStringLiteral("Cancel")));
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("VQ8800字幕功能演示程序 版本1.0"), this));
    layout->addLayout(DialogButtonRow(this, QStringLiteral("OK")));
}

}  // namespace qn::demo::overlay
