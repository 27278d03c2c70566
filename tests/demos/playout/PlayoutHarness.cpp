#include "tests/demos/playout/PlayoutHarness.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace qn::demo::playout::test {

namespace {

// The widget application of the test process, on the offscreen platform
// unless the process was given another.
class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "playout-demo-test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

void RemoveFolder(const std::string& folder) {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

bool IsTimerPoll(const std::string& call) {
    for (const char* poll : {"Quarnel_MediaGetTimeCode(", "Quarnel_MediaGetStatus(", "Quarnel_MediaNextGetStatus(",
                             "Quarnel_GetVideoInputStatus("}) {
        if (call.rfind(poll, 0) == 0) return true;
    }
    return false;
}

}  // namespace

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return done();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        qn::os::Sleep(1);
    }
    return true;
}

ModalWatcher::ModalWatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, this, &ModalWatcher::Poll);
    timer_.start();
}

void ModalWatcher::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || modal == handled_.data()) return;
    handled_ = modal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box != nullptr) messages_ << box->text();
    if (!handlers_.empty()) {
        Handler handler = std::move(handlers_.front());
        handlers_.pop_front();
        handler(modal);
        return;
    }
    if (box != nullptr) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
        return;
    }
    unexpected_ << modal->windowTitle();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
}

ModalWatcher::Handler ChooseCard(int position) {
    return [position](QWidget* modal) {
        auto* list = modal->findChild<QComboBox*>(QStringLiteral("id1002"));
        if (list != nullptr && position < list->count()) list->setCurrentIndex(position);
        if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("id1"))) {
            ok->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->accept();
        }
    };
}

ModalWatcher::Handler CancelDialog() {
    return [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    };
}

ModalWatcher::Handler ChooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
            return;
        }
        dialog->selectFile(path);
        // As the dialog's Open button does.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    };
}

namespace {
constexpr int kHelperAnswerMs = 120000;
}  // namespace

bool HolderOpens(qn::test::CardHolder& holder, uint32_t mode, uint32_t card) {
    return holder.Ask("open " + std::to_string(mode) + " " + std::to_string(card), kHelperAnswerMs) == "open 1";
}

bool HolderCloses(qn::test::CardHolder& holder, uint32_t card) {
    return holder.Ask("close " + std::to_string(card), kHelperAnswerMs) == "close 1";
}

std::vector<std::string> KitModules() {
    std::vector<std::string> modules;
    for (const char* module :
         {QN_AVFILTERS_MODULE, QN_VIDEO_RENDERER_MODULE, QN_AUDIO_RENDERER_MODULE, QN_PUSH_SOURCE_MODULE}) {
        if (module[0] != '\0') modules.emplace_back(module);
    }
    return modules;
}

PlayoutTest::PlayoutTest(unsigned cards) : cards_(cards) {}

PlayoutTest::~PlayoutTest() = default;

void PlayoutTest::SetUp() {
    qn::test::UseUniqueNamespace("demo");
    folder_ = qn::test::MakeTempFolder("demo-state");
    ASSERT_FALSE(folder_.empty());
    ::setenv("QN_SIM_STATE_DIR", folder_.c_str(), 1);
    ::setenv("QN_LOG_DIR", folder_.c_str(), 1);
    ::setenv("QN_SIM_CARDS", std::to_string(cards_).c_str(), 1);
    const std::string home = folder_ + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // A registry of the test's own with the kit's modules in it.
    registry_ = std::make_unique<qn::com::test::RegisteredModules>(QN_REGSVR, KitModules());
    registry_->SetUp();
}

void PlayoutTest::TearDown() {
    CloseDemo();
    EXPECT_TRUE(modals_.Unexpected().isEmpty()) << modals_.Unexpected().join(QStringLiteral(", ")).toStdString();
    if (registry_ != nullptr) registry_->TearDown();
    registry_.reset();
    RemoveFolder(folder_);
}

bool PlayoutTest::StartDemo(ModalWatcher::Handler chooser) {
    demo_ = std::make_unique<PlayoutDemo>(recorder_.Table());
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
    return QString();
}

void PlayoutTest::Click(int id) {
    auto* button = Control<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << "id" << id;
    ASSERT_TRUE(button->isVisible()) << "id" << id;
    // Through the window system's events, as a user's click: near the left
    // edge, where a check box has its box (a wide one takes clicks only on
    // its box and caption).
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      QPoint(std::min(8, button->width() / 2), button->height() / 2));
}

std::vector<std::string> PlayoutTest::Calls() {
    std::vector<std::string> calls;
    for (std::string& call : recorder_.Journal().Calls()) {
        if (!IsTimerPoll(call)) calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace qn::demo::playout::test
