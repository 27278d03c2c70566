// The playout demo's two dialogs: the card choice at start-up and About.
#pragma once

#include <QDialog>

#include <cstdint>

class QComboBox;

namespace qn::demo::playout {

// "Dialog": the card numbers "0" to count - 1 in list 1002, the first chosen.
class CSelectCardDlg : public QDialog {
    Q_OBJECT

public:
    CSelectCardDlg(uint32_t cardCount, QWidget* parent = nullptr);
    // The list position last chosen (0 at first).
    int Selected() const { return selected_; }

    void accept() override;

private:
    QComboBox* list_ = nullptr;
    int selected_ = 0;
};

// "关于 Vq8800play Demo".
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace qn::demo::playout
