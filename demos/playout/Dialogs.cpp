/*
 * Two small modal dialogs, one to choose a card by number and one to show the program's name and
 * version. The card dialog keeps the chosen position in selected_, where the caller can still read
 * it after the dialog closes.
 */
#include "demos/playout/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "demos/common/DemoWidgets.h"

namespace qn::demo::playout {

CSelectCardDlg::CSelectCardDlg(uint32_t cardCount, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Dialog"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("板卡号:"), this));
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("id1002"));
    // Numbers are added in order from 0, so an entry's position equals its card number.
    for (uint32_t card = 0; card < cardCount; ++card) list_->addItem(QString::number(card));
    if (cardCount > 0) list_->setCurrentIndex(0);
    row->addWidget(list_, 1);
    layout->addLayout(row);
    layout->addLayout(DialogButtonRow(this, QStringLiteral("确定"), QStringLiteral("取消")));
    // Connected after filling, so adding entries does not call it. Position -1 means no entry and
    // is ignored, leaving selected_ a valid number.
    connect(list_, &QComboBox::currentIndexChanged, this, [this](int position) {
        if (position >= 0) selected_ = position;
    });
}

void CSelectCardDlg::accept() {
    // With no cards the current index is -1 and selected_ stays 0.
    if (list_->currentIndex() >= 0) selected_ = list_->currentIndex();
    QDialog::accept();
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于 Vq8800play Demo"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Vq8800play Demo Version 1.0"), this));
    layout->addLayout(DialogButtonRow(this, QStringLiteral("确定")));
}

}  // namespace qn::demo::playout
