/*
 * Runs the playout demo inside the test process and lets a test drive it through its widgets.
 * SetUp puts the registry in place, StartDemo then builds the program on the recorder's call
 * table, and TearDown undoes both in reverse order. In between, tests find controls by object
 * names such as "id1002", click them and compare the recorded calls.
 */
#include "tests/demos/playout/PlayoutHarness.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

namespace qn::demo::playout::test {

ModalWatcher::Handler ChooseCard(int position) {
    return [position](QWidget* modal) {
        auto* list = modal->findChild<QComboBox*>(QStringLiteral("id1002"));
        // A position past the end leaves the list's current choice, and OK is still pressed.
        if (list != nullptr && position < list->count()) list->setCurrentIndex(position);
        if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("id1"))) {
            ok->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->accept();
        }
    };
}

namespace {

// The prefixes end in the opening parenthesis, so a longer function name that merely starts the
// same is not filtered out.
bool IsTimerPoll(const std::string& call) {
    for (const char* poll : {"Quarnel_MediaGetTimeCode(", "Quarnel_MediaGetStatus(", "Quarnel_MediaNextGetStatus(",
                             "Quarnel_GetVideoInputStatus(", "Quarnel_MediaGetFileInformation(",
                             "Quarnel_MediaNextGetFileInformation(", "Quarnel_RecorderGetCurrentFileLength("}) {
        if (call.rfind(poll, 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> KitModules() {
    std::vector<std::string> modules;
    for (const char* module :
         {QN_AVFILTERS_MODULE, QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE, QN_PUSH_SOURCE_MODULE}) {
        if (module[0] != '\0') modules.emplace_back(module);
    }
    return modules;
}

PlayoutTest::PlayoutTest(unsigned cards) : DemoTest(cards) {}

PlayoutTest::~PlayoutTest() = default;

void PlayoutTest::SetUp() {
    DemoTest::SetUp();
    // A fatal assertion in the base only returns from the base's own SetUp, so it has to be
    // checked for here.
    if (HasFatalFailure()) return;
    // A registry of the test's own with the kit's modules in it.
    registry_ = std::make_unique<qn::com::test::RegisteredModules>(QN_REGSVR, KitModules());
    registry_->SetUp();
}

void PlayoutTest::TearDown() {
    CloseDemo();
    // Null when SetUp stopped early.
    if (registry_ != nullptr) registry_->TearDown();
    registry_.reset();
    DemoTest::TearDown();
}

bool PlayoutTest::StartDemo(ModalWatcher::Handler chooser) {
    demo_ = std::make_unique<CVq8800playDemoApp>(recorder_.Table());
    // The answer must be lined up before Start, which brings up the card list.
    modals_.Expect(std::move(chooser));
    const bool started = demo_->Start();
    QApplication::processEvents();
    return started;
}

void PlayoutTest::CloseDemo() {
    if (demo_ == nullptr) return;
    if (Window() != nullptr) Window()->close();
    demo_.reset();
    QApplication::processEvents();
}

bool PlayoutTest::InPages(QWidget* w) const {
    // Starts at the parent, so a tab widget lying directly in the view does not itself count as in
    // a page.
    for (QWidget* p = w->parentWidget(); p != nullptr && p != View(); p = p->parentWidget()) {
        if (qobject_cast<QTabWidget*>(p) != nullptr) return true;
    }
    return false;
}

QString PlayoutTest::Text(QWidget* w) {
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText();
    // Null and other widget types end up here, as qobject_cast gives null for both.
    return QString();
}

void PlayoutTest::Click(int id) {
    // Control goes through View() unchecked, so the main window must be open.
    auto* button = Control<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << "id" << id;
    ASSERT_TRUE(button->isVisible()) << "id" << id;
    // Through the window system's events, as a user's click: near the left
    // edge, where a check box has its box (a wide one takes clicks only on
    // its box and caption).
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(std::min(8, button->width() / 2), button->height() / 2));
}

// Polls are dropped so that counts depend on the test's actions, not on timing: with 12 calls
// before an action and 14 after, CallsOf returns the last two.
std::vector<std::string> PlayoutTest::Calls() {
    std::vector<std::string> calls;
    for (std::string& call : recorder_.Journal().Calls()) {
        if (!IsTimerPoll(call)) calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace qn::demo::playout::test
