#include "i18n/system_locale.h"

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

void ApplyLanguageLocale(const QLocale* locale) {
    bool installed = false;
    if (locale != nullptr) {
        QLocale::setDefault(*locale);
        for (const QString& candidate : PosixLocaleCandidates(*locale)) {
            if (std::setlocale(LC_ALL, candidate.toLatin1().constData()) != nullptr) {
                installed = true;
                break;
            }
        }
    }
    if (!installed) {
        std::setlocale(LC_ALL, "");
    }
    std::setlocale(LC_NUMERIC, "C");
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
