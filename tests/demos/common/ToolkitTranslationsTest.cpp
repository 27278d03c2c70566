// The toolkit's own texts in the interface's language, in a process run
// under LANG=zh_CN.UTF-8: the locales tried for each kind of system, and a
// file dialog and a message box, English before the translations are
// installed and Chinese after.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QTranslator>

#include <cstdlib>

#include "demos/common/ToolkitTranslations.h"
#include "tests/demos/common/DemoHarness.h"

namespace qn::demo::test {
namespace {

// Before main, so before the toolkit starts (the harness makes the
// application in the test environment's set-up): the system locale is
// Chinese whatever the caller's, whose LC_ALL, LC_MESSAGES or LANGUAGE
// would take precedence over LANG.
[[maybe_unused]] const bool kChineseSystem = [] {
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
    return true;
}();

// The file dialog as the demos make it.
QStringList FileDialogButtons() {
    QFileDialog dialog(nullptr, QStringLiteral("打开"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return ButtonBoxTexts(&dialog);
}

QStringList MessageBoxButtons() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vq8800play Demo"), QStringLiteral("打开文件失败！"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    return ButtonBoxTexts(&box);
}

TEST(ToolkitTranslations, TheLocalesTriedForEachSystem) {
    const struct {
        const char* system;
        QStringList tried;
    } cases[] = {
        {"C", {QStringLiteral("zh_CN")}},
        {"en_US", {QStringLiteral("zh_CN")}},
        {"de_DE", {QStringLiteral("zh_CN")}},
        {"zh_CN", {QStringLiteral("zh_CN")}},
        {"zh_TW", {QStringLiteral("zh_TW"), QStringLiteral("zh_CN")}},
        {"zh_HK", {QStringLiteral("zh_HK"), QStringLiteral("zh_CN")}},
    };
    for (const auto& c : cases) {
        QStringList tried;
        for (const QLocale& locale : ToolkitTextLocales(QLocale(QString::fromLatin1(c.system)))) tried << locale.name();
        EXPECT_EQ(tried, c.tried) << c.system;
    }
}

TEST(ToolkitTranslations, UnderAChineseSystemTheDialogsButtonsAreChinese) {
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("zh_CN")) << "run under LANG=zh_CN.UTF-8";
    const QStringList english = FileDialogButtons();
    EXPECT_EQ(english, (QStringList{QStringLiteral("Open"), QStringLiteral("Cancel")}));
    EXPECT_EQ(MessageBoxButtons(), (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));

    ASSERT_TRUE(InstallToolkitTranslations());
    const QStringList chinese = FileDialogButtons();
    EXPECT_EQ(chinese.size(), english.size());
    EXPECT_TRUE(NoneEnglish(chinese)) << chinese.join(QStringLiteral(", ")).toStdString();
    const QStringList box = MessageBoxButtons();
    EXPECT_EQ(box.size(), 2);
    EXPECT_TRUE(NoneEnglish(box)) << box.join(QStringLiteral(", ")).toStdString();

    // Once only, however many windows start.
    EXPECT_TRUE(InstallToolkitTranslations());
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator*>().size(), 1);
}

}  // namespace
}  // namespace qn::demo::test
