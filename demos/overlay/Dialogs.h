// The overlay demo's dialogs: the card choice of each new card window, the
// colour bars, the write-speed test's question and About.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace qn::demo::overlay {

// "板卡选择(Card Select)": list 1000 of "Card %d", edit 1001 of the event
// name, "Global Event %d" of the selected position, rewritten on each
// selection. OK checks that a card is selected and that the trimmed name is
// not empty, and stays open with a message when not.
class CCardDlg : public QDialog {
    Q_OBJECT

public:
    explicit CCardDlg(uint32_t cardCount, QWidget* parent = nullptr);
    int Selected() const { return selected_; }
    QString EventName() const { return eventName_; }

    void accept() override;

private:
    QComboBox* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    int selected_ = -1;
    QString eventName_;
};

// "彩条(Color bar)": three radio buttons (1029, 1030, 1031), each of which
// publishes its pattern; the third is checked and published at once.
class CColorItem : public QDialog {
    Q_OBJECT

public:
    using Publish = std::function<void(std::vector<uint32_t> frame)>;
    explicit CColorItem(Publish publish, QWidget* parent = nullptr);

private:
    void Choose(int pattern);
    Publish publish_;
};

// "Board Speed Test": "Are you sure to test writing board speed?", OK and Cancel.
class CBoardSpeed : public QDialog {
    Q_OBJECT

public:
    explicit CBoardSpeed(QWidget* parent = nullptr);
};

// "关于": "VQ8800字幕功能演示程序 版本1.0", OK.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The program's name, the title of its message boxes.
QString ProgramName();

}  // namespace qn::demo::overlay
