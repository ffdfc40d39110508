// The Qt and C library locales that follow the interface language.
#pragma once

#include <QLocale>
#include <QStringList>

namespace tarvex {

// The names under which the C library may have the locale installed, best first.
QStringList PosixLocaleCandidates(const QLocale& locale);

// Makes `locale` Qt's default and sets the C library's locale (LC_ALL) to the first installed
// candidate of it, or to the user's default when none is installed. Without a locale Qt's
// default stays as it is and the C library takes the user's default. LC_NUMERIC is always "C":
// numbers are written with a decimal point whatever the language. The C locale is the calling
// thread's own; the process's (setlocale) is left as it is.
void ApplyLanguageLocale(const QLocale* locale);

// Installs Qt's own translations for `locale` (the texts of standard buttons and of the file and
// font dialogs), in place of those installed before; with none for the locale (English) Qt's
// built-in texts show. Needs an application object; does nothing without one.
void ApplyQtTranslations(const QLocale& locale);

}  // namespace tarvex
