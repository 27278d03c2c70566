// The toolkit's own texts (the buttons of file dialogs and message boxes,
// the file dialog's labels) in the language of the demos' interface, which
// is Chinese: Qt's translations for the system locale when that locale is a
// Chinese one (zh_TW keeps its traditional characters), else, or when Qt has
// none for it, those for zh_CN. They come from Qt's translations folder
// (Debian's qt6-translations-l10n).
#pragma once

#include <QList>
#include <QLocale>

namespace qn::demo {

// The locales whose translations are tried, in order, for a system locale.
QList<QLocale> ToolkitTextLocales(const QLocale& system);

// Installs the first translations of ToolkitTextLocales(QLocale::system())
// that load in the application, once; false when none loads (the texts stay
// English).
bool InstallToolkitTranslations();

}  // namespace qn::demo
