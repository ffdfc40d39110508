#include "app/window_program.h"

#include <malloc.h>
#include <QApplication>
#include <QTimer>

#include "app/app_icon.h"
#include "app/ending_signals.h"
#include "app/main_window.h"
#include "i18n/language_manager.h"
#include "media/window_places.h"
#include "dialogs/user_prompts.h"

namespace tarvex {

void LimitAllocatorArenas() {
    // Four: the GUI thread, a conversion, the waveform and the player's decoding each keep one
    // without waiting on another's lock.
    mallopt(M_ARENA_MAX, 4);
}

WindowProgram::WindowProgram() {
    // The language object's messages go through the same seam as the windows' own.
    language_.SetMessageHandler([](const QString& text, const QString& caption) {
        Prompts().ShowMessage(nullptr, text, caption, UserPrompts::Icon::None);
    });
    language_.UseSettings(&settings_);
}

WindowProgram::~WindowProgram() {
    window_.reset();
}

MainWindow& WindowProgram::MakeWindow() {
    if (window_ == nullptr)
        window_ = std::make_unique<MainWindow>(settings_, language_, media_, conversion_, preview_);
    return *window_;
}

void WindowProgram::RestoreLanguage() {
    QString language = settings_.CurrentLanguage();
    language_.Initialize(language_.GetProgramFolder(), language);
}

int WindowProgram::Run(const LocalFileName& mediaFile) {
    RestoreLanguage();

    // Every window of the program, the preview and message boxes included, carries its icon.
    QApplication::setWindowIcon(MakeApplicationIcon());
    MainWindow& dlg = MakeWindow();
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
    if (!mediaFile.IsEmpty())
        QTimer::singleShot(0, &dlg, [&dlg, mediaFile] { dlg.OpenMediaName(mediaFile); });
    return QApplication::exec();
}

}  // namespace tarvex
