/*
 * Builds a preference list of Chinese locales and loads the first matching qtbase texts into a
 * single translator owned by the application object, whose named child also records that the work
 * is done.
 */
#include "demos/common/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace qn::demo {

namespace {

const char kTranslatorName[] = "toolkitTranslations";

}  // namespace

QList<QLocale> ToolkitTextLocales(const QLocale& system) {
    const QLocale simplified(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    // A locale of its own, not the system's: its languages are its own, not
    // the user's LANGUAGE list.
    const QLocale chosen(system.language(), system.script(), system.territory());
    // A German system gives zh_CN alone and zh_TW gives zh_TW, then zh_CN; a system already on
    // zh_CN gets one entry, not the same one twice.
    if (system.language() != QLocale::Chinese || chosen == simplified) return {simplified};
    return {chosen, simplified};
}

bool InstallToolkitTranslations() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return false;
    if (application->findChild<QTranslator*>(QString::fromLatin1(kTranslatorName), Qt::FindDirectChildrenOnly))
        return true;
    auto* translator = new QTranslator(application);
    translator->setObjectName(QString::fromLatin1(kTranslatorName));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QLocale& locale : ToolkitTextLocales(QLocale::system())) {
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    }
    // Left as a child of the application, the empty translator would make the next call report
    // success.
    delete translator;
    return false;
}

}  // namespace qn::demo
