/*
 * Pairs a single QApplication, made by a global test environment before the first case and
 * destroyed after the last, with the tools that drive demo windows in it. A test body blocks in
 * WaitFor or in a dialog's own event loop; both deliver timer events, so ModalWatcher's timer can
 * answer a modal widget while the code that opened it is still waiting. The handler factories
 * below supply those answers, and TearDown fails the case if a dialog came that had none queued.
 */
#include "tests/demos/common/DemoHarness.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace qn::demo::test {

namespace {

class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // Set before the application is constructed, because QApplication picks its platform
        // plugin then.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Static, since QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "demo-test";
        static char* argv[] = {name, nullptr};
        application_ = std::make_unique<QApplication>(argc, argv);
        // Otherwise closing one test window could end the event loops that later steps rely on.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { application_.reset(); }

private:
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

constexpr int kHelperAnswerMs = 120000;

// The texts a widget shows, mnemonics taken out.
QStringList TextsOf(QWidget* w) {
    // The casts are not exclusive: a widget contributes for each type it matches, and a list gives
    // all its entries, not just the current one.
    QStringList texts;
    if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) texts << group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) texts << edit->text();
    if (auto* list = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
    }
    if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    }
    if (auto* menu = qobject_cast<QMenu*>(w)) {
        texts << menu->title();
        for (QAction* a : menu->actions()) texts << a->text();
    }
    // Literal ampersands go too, so "A && B" becomes "A  B".
    for (QString& t : texts) t.remove(QLatin1Char('&'));
    return texts;
}

}  // namespace

// The condition is tested before the clock, so one that already holds returns true without
// handling events, and it gets a last test once the time is over. An event handler that runs long
// can stretch the wait beyond `ms`.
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
    // One widget stays active over several 5 ms ticks while it closes and must not use up a second
    // handler. The QPointer turns null when its widget is destroyed, so a new dialog at the same
    // address is not taken for the old one.
    if (modal == nullptr || !modal->isVisible() || modal == handled_.data()) return;
    // Marked before answering, because a handler that runs an event loop lets this timer re-enter
    // Poll.
    handled_ = modal;
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box != nullptr) messages_ << box->text();
    if (!handlers_.empty()) {
        // Taken off the queue before the call, so a handler may queue others or open a further
        // modal without meeting itself again.
        Handler handler = std::move(handlers_.front());
        handlers_.pop_front();
        handler(modal);
        return;
    }
    if (box != nullptr) {
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            // A box without an OK button, such as a Yes/No question, is dismissed instead.
            box->reject();
        }
        return;
    }
    unexpected_ << modal->windowTitle();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
}

ModalWatcher::Handler CancelDialog() {
    return [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    };
}

// The handler runs later, from the timer, so `buttons` must stay valid until then.
ModalWatcher::Handler CancelKeepingButtons(QStringList* buttons) {
    return [buttons](QWidget* modal) {
        *buttons = ButtonBoxTexts(modal);
        CancelDialog()(modal);
    };
}

ModalWatcher::Handler ChooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
            return;
        }
        // `accept` is protected in QFileDialog, hence the call by name; the direct connection runs
        // it before the handler returns.
        dialog->selectFile(path);
        // As the dialog's Open button does.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    };
}

ModalWatcher::Handler ChooseFiles(const QStringList& paths) {
    return [paths](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || paths.isEmpty()) {
            if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
            return;
        }
        // The names in quotes in the file-name edit, as a user types them.
        dialog->setDirectory(QFileInfo(paths.front()).absolutePath());
        // For /v/a.mpg and /v/b.mpg the edit receives "a.mpg" "b.mpg", both resolved against /v,
        // the first path's folder. A path from another folder would lose that folder.
        QStringList quoted;
        for (const QString& p : paths) quoted << QLatin1Char('"') + QFileInfo(p).fileName() + QLatin1Char('"');
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            edit->setText(quoted.join(QLatin1Char(' ')));
        }
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    };
}

QStringList ButtonBoxTexts(QWidget* dialog) {
    QStringList texts;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            // isHidden is true just for buttons hidden themselves, so those of a dialog not yet on
            // screen still count.
            if (!button->isHidden()) texts << button->text().remove(QLatin1Char('&'));
        }
    }
    return texts;
}

bool NoneEnglish(const QStringList& texts) {
    // An empty list fails, so a dialog whose buttons were not found cannot pass as translated.
    if (texts.isEmpty()) return false;
    for (const QString& text : texts) {
        if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7F; })) return false;
    }
    return true;
}

bool HolderOpens(qn::test::CardHolder& holder, uint32_t mode, uint32_t card) {
    // Mode 2 on card 0 sends "open 2 0"; a reply other than exactly "open 1" counts as failure.
    return holder.Ask("open " + std::to_string(mode) + " " + std::to_string(card), kHelperAnswerMs) == "open 1";
}

bool HolderCloses(qn::test::CardHolder& holder, uint32_t card) {
    return holder.Ask("close " + std::to_string(card), kHelperAnswerMs) == "close 1";
}

QStringList MissingGlyphs(QWidget* window, int* checked) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren leaves out the window itself.
    widgets.prepend(window);
    QStringList missing;
    *checked = 0;
    for (QWidget* w : widgets) {
        QStringList texts = TextsOf(w);
        if (w == window) texts << window->windowTitle();
        const QFontMetrics metrics(w->font());
        for (const QString& text : texts) {
            // Whole code points, so a surrogate pair is looked up and counted once.
            for (const uint c : text.toUcs4()) {
                // The ideographic space U+3000 is the one space still looked up in the font.
                if (QChar::isSpace(c) && c != 0x3000) continue;
                ++*checked;
                // The text is substituted last, so a "%1" inside it stays as it is. A character
                // missing in two widgets is listed twice.
                if (!metrics.inFontUcs4(c))
                    missing << QStringLiteral("U+%1 in \"%2\"").arg(c, 4, 16, QLatin1Char('0')).arg(text);
            }
        }
    }
    return missing;
}

void DemoTest::SetUp() {
    qn::test::UseUniqueNamespace("demo");
    folder_ = qn::test::MakeTempFolder("demo-state");
    // Stops here on failure: with an empty folder, `home` below would become the system's own
    // /home.
    ASSERT_FALSE(folder_.empty());
    ::setenv("QN_SIM_STATE_DIR", folder_.c_str(), 1);
    ::setenv("QN_LOG_DIR", folder_.c_str(), 1);
    ::setenv("QN_SIM_CARDS", std::to_string(cards_).c_str(), 1);
    // XDG_CONFIG_HOME takes precedence over HOME/.config, so it is cleared as well to keep
    // settings inside the folder.
    const std::string home = folder_ + "/home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
}

void DemoTest::TearDown() {
    // EXPECT rather than ASSERT, so the folder is still removed after a failure.
    EXPECT_TRUE(modals_.Unexpected().isEmpty()) << modals_.Unexpected().join(QStringLiteral(", ")).toStdString();
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace qn::demo::test
