#include "app/converter_app.h"

#include <QApplication>
#include <QTimer>

#include "app/app_icon.h"
#include "app/ending_signals.h"
#include "app/main_window.h"
#include "app/user_prompts.h"
#include "app/window_places.h"
#include "i18n/language_manager.h"

namespace tarvex {

// Built right after the language object (priority 1000) and destroyed before it.
ConverterApp g_app __attribute__((init_priority(1001)));

int ConverterApp::Run(const QString& mediaFile) {
    // The language object's messages go through the same seam as the windows' own.
    g_languageManager.SetMessageHandler([](const QString& text, const QString& caption) {
        Prompts().ShowMessage(nullptr, text, caption, UserPrompts::Icon::None);
    });
    // The language object reads and stores the languages' fonts in the program's one store.
    g_languageManager.UseSettings(&settings_);
    QString language = settings_.CurrentLanguage();
    // Without any language file the windows keep their built-in English texts.
    g_languageManager.Initialize(g_languageManager.GetProgramFolder(), language);

    // Every window of the program, the preview and message boxes included, carries its icon.
    QApplication::setWindowIcon(MakeApplicationIcon());
    MainWindow dlg;
    // The main window is not run with exec(): that would block input to every other window of
    // the program, the preview among them. It ends the program when it is done, whichever way
    // it closes (close box, Escape, Enter), and not merely because no window is visible (it is
    // hidden while the preview is full screen). Not with quit(): that first asks every window to
    // close, and the preview refuses (its close box closes the media instead), so the program
    // would live on without a window.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(
        &dlg, &QDialog::finished, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    EndingSignals endingSignals;
    QObject::connect(&endingSignals, &EndingSignals::received, &dlg, [&dlg](int signalNumber) {
        dlg.EndForSignal();
        QCoreApplication::exit(EndingSignals::ExitStatusFor(signalNumber));
    });
    RestoreMainWindowPlace(settings_, &dlg);
    dlg.show();
    if (!mediaFile.isEmpty())
        QTimer::singleShot(0, &dlg, [&dlg, mediaFile] { dlg.OpenMediaPath(mediaFile); });
    return QApplication::exec();
}

}  // namespace tarvex
