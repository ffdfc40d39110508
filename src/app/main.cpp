// Tarvex: extracts the sound of a media file between two marks into a PCM WAV file.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <clocale>

#include "app/build_settings.h"
#include "app/window_program.h"
#include "convert/ffmpeg_log.h"
#include "i18n/language_manager.h"

int main(int argc, char** argv) {
    tarvex::LimitAllocatorArenas();
    // FFmpeg's own lines would only reach a terminal the user of a window does not look at; its
    // errors reach the user inside the program's messages.
    tarvex::RouteFfmpegLog(false);
    // The preview's player draws into an X window: on a Wayland desktop the program runs through
    // its X server, unless the user asked for a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt is given the program name only: the command line is the program's own, read below.
    int qtArgc = 1;
    char* qtArgs[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgs);
    QGuiApplication::setDesktopFileName(QString::fromUtf8(tarvex::kDesktopId));
    std::setlocale(LC_NUMERIC, "C");

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Extracts the sound of a media file between two marks into a PCM WAV file: by default at "
        "the source's own depth, rate and channels (16-bit from lossy sources); the Output format "
        "menu chooses 16-bit, 24-bit or 32-bit float, 44100 or 48000 Hz, stereo or mono."));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEX_VERSION));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The media file to open at start-up."),
                                 QStringLiteral("[FILE]"));
    parser.process(arguments);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        qCritical("%s: one media file at most", qUtf8Printable(QFileInfo(arguments[0]).fileName()));
        return 1;
    }
    tarvex::WindowProgram program;
    return program.Run(files.isEmpty() ? QString() : QFileInfo(files[0]).absoluteFilePath());
}
