// Tarvex: extracts the sound of a media file between two marks into a PCM WAV file.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <clocale>
#include <cstdio>

#include "app/build_settings.h"
#include "app/window_program.h"
#include "app/x_server.h"
#include "convert/ffmpeg_log.h"
#include "i18n/language_manager.h"
#include "preview/dropped_file.h"

namespace {

// The file named on the command line, from the bytes of its argument (`parsed` as the parser
// read it), made absolute.
tarvex::LocalFileName NamedFile(int argc, char** argv, const QString& parsed) {
    QByteArray bytes = QFile::encodeName(parsed);
    for (int i = 1; i < argc; ++i) {
        if (QFile::decodeName(argv[i]) == parsed)
            bytes = argv[i];
    }
    tarvex::LocalFileName name = tarvex::LocalFileNameFromBytes(bytes);
    if (!name.path.isEmpty())
        name.path = QFileInfo(name.path).absoluteFilePath();
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    tarvex::LimitAllocatorArenas();
    // FFmpeg's own lines would only reach a terminal the user of a window does not look at; its
    // errors reach the user inside the program's messages.
    tarvex::RouteFfmpegLog(false);

    // The command line is read before Qt meets the display: --help and --version answer on a
    // console without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Extracts the sound of a media file between two marks into a PCM WAV file: by default at "
        "the source's own depth, rate and channels (16-bit from lossy sources); the Output format "
        "menu chooses 16-bit, 24-bit or 32-bit float, 44100 or 48000 Hz, stereo or mono."));
    // Qt's own help option would offer Qt's options, which the program does not pass on.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("The media file to open at start-up."),
                                 QStringLiteral("[FILE]"));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "tarvex: %s\n", qUtf8Printable(parser.errorText()));
        return 1;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        // Without an application object Qt names the program "<executable_name>".
        const QString text = parser.isSet(help)
                                 ? parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                             QStringLiteral("tarvex"))
                                 : QStringLiteral("tarvex " TARVEX_VERSION "\n");
        std::fputs(qUtf8Printable(text), stdout);
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "%s: one media file at most\n",
                     qUtf8Printable(QFileInfo(arguments[0]).fileName()));
        return 1;
    }
    // The preview's player draws into an X window: on a Wayland desktop the program runs through
    // its X server, unless the user asked for another platform. Without one Qt would abort.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "xcb") {
        if (const auto missing = tarvex::MissingXServer()) {
            std::fprintf(stderr, "tarvex: %s\n", missing->c_str());
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    // Qt is given the program name only: the command line is the program's own, read above.
    int qtArgc = 1;
    char* qtArgs[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgs);
    QGuiApplication::setDesktopFileName(QString::fromUtf8(tarvex::kDesktopId));
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEX_VERSION));
    tarvex::WindowProgram program;
    return program.Run(files.isEmpty() ? tarvex::LocalFileName() : NamedFile(argc, argv, files[0]));
}
