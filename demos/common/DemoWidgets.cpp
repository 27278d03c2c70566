/*
 * Supplies the Qt pieces the demo windows have in common. The widget builders attach what they
 * make to the dialog or window passed in, which then owns it, while the picture reader only keeps
 * a pointer to its window for later messages.
 */
#include "demos/common/DemoWidgets.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

namespace qn::demo {

namespace {

const char kChineseFont[] = "WenQuanYi Zen Hei";
constexpr int kFontPoints = 10;

}  // namespace

// The font list is asked first because Qt quietly substitutes another family for an unknown one;
// without the font the application keeps the one it has.
void ChooseDemoFont() {
    if (QFontDatabase::families().contains(QString::fromLatin1(kChineseFont))) {
        QApplication::setFont(QFont(QString::fromLatin1(kChineseFont), kFontPoints));
    }
}

// The buttons are children of `dialog` at once, but the row itself has no parent until the caller
// adds it to a layout, which then takes ownership.
QHBoxLayout* DialogButtonRow(QDialog* dialog, const QString& ok, const QString& cancel) {
    auto* row = new QHBoxLayout;
    // The stretch comes before the buttons and takes all spare width, which pushes them to the
    // right.
    row->addStretch(1);
    auto* okButton = new QPushButton(ok, dialog);
    okButton->setObjectName(QStringLiteral("id1"));
    okButton->setDefault(true);
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(okButton);
    if (!cancel.isEmpty()) {
        auto* cancelButton = new QPushButton(cancel, dialog);
        cancelButton->setObjectName(QStringLiteral("id2"));
        QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
        row->addWidget(cancelButton);
    }
    return row;
}

QToolBar* AddDockingToolBar(QMainWindow* window) {
    auto* toolBar = new QToolBar(QStringLiteral("工具栏"), window);
    // QMainWindow::saveState and restoreState tell tool bars apart by object name.
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setMovable(true);
    toolBar->setAllowedAreas(Qt::AllToolBarAreas);
    window->addToolBar(Qt::TopToolBarArea, toolBar);
    return toolBar;
}

void AddMessagePane(QMainWindow* window) {
    auto* message = new QLabel(QStringLiteral("就绪"), window);
    message->setObjectName(QStringLiteral("messagePane"));
    // statusBar() creates the bar on its first call; the stretch of 1 gives the label the spare
    // width.
    window->statusBar()->addWidget(message, 1);
}

tga::TgaReader PictureReader(QWidget* parent, const QString& title) {
    tga::TgaHooks hooks;
    // The hook holds `parent` as a plain pointer and `title` as a copy, so the window must outlive
    // every use of the reader.
    hooks.cannotOpen = [parent, title](const std::string& path) {
        QMessageBox box(QMessageBox::Warning, title, QString::fromStdString(path), QMessageBox::Ok, parent);
        // exec() runs its own event loop, so the reader's call does not go on until the user
        // closes the box.
        box.exec();
    };
    hooks.shortRead = [] { QApplication::beep(); };
    return tga::TgaReader(std::move(hooks));
}

}  // namespace qn::demo
