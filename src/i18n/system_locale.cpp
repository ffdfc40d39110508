#include "i18n/system_locale.h"

#include <locale.h>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <clocale>

namespace tarvex {

QStringList PosixLocaleCandidates(const QLocale& locale) {
    // QLocale::name() fills in the likely territory of a language without one (de -> de_DE).
    const QString name = locale.name();
    return {name + QStringLiteral(".UTF-8"), name + QStringLiteral(".utf8"), name};
}

namespace {

// The language's C locale is the GUI thread's own (uselocale): setlocale changes the whole
// process's, which is not safe while the player's and the conversion's threads run.
void UseOnThisThread(locale_t locale) {
    static locale_t current = nullptr;  // made here, freed once replaced
    uselocale(locale);
    if (current != nullptr)
        freelocale(current);
    current = locale;
}

}  // namespace

void ApplyLanguageLocale(const QLocale* locale) {
    locale_t chosen = nullptr;
    if (locale != nullptr) {
        QLocale::setDefault(*locale);
        for (const QString& candidate : PosixLocaleCandidates(*locale)) {
            chosen = newlocale(LC_ALL_MASK, candidate.toLatin1().constData(), nullptr);
            if (chosen != nullptr)
                break;
        }
    }
    if (chosen == nullptr)
        chosen = newlocale(LC_ALL_MASK, "", nullptr);
    if (chosen == nullptr)
        return;
    // On success newlocale takes `chosen` into the result; on failure it stays ours.
    if (locale_t withPointNumbers = newlocale(LC_NUMERIC_MASK, "C", chosen)) {
        UseOnThisThread(withPointNumbers);
    } else {
        freelocale(chosen);
    }
}

void ApplyQtTranslations(const QLocale& locale) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    // Owned by the application; gone with it.
    static QPointer<QTranslator> installed;
    delete installed.data();
    auto* translator = new QTranslator(application);
    // qtbase holds the texts of the widgets and dialogs the program uses.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

}  // namespace tarvex
