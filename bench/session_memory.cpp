// The window program's resident size over a long session: rounds of opening each of the given
// files, converting it whole and switching the language, as a user's day would. Prints the
// resident size after start-up and after each round. The program limits the allocator's
// per-thread arenas at start (LimitAllocatorArenas); --default-arenas leaves glibc's default,
// to compare.
//
//   tarvex-session-memory [--default-arenas] [--rounds N] OUTPUT_FOLDER INPUT...
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_program.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "dialogs/dialog_templates.h"

#include "run_until.h"

namespace {

using tarvex::bench::RunUntil;

// Takes the number after the six characters of "VmRSS:" in Linux's /proc/self/status and leaves
// the unit: "VmRSS:   81234 kB" gives 81234. Without such a line, or when the file cannot be
// opened, the result is -1.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

}  // namespace

// One process plays the whole session, so memory kept by one round still counts in the size
// printed after the next.
int main(int argc, char** argv) {
    bool defaultArenas = false;
    int rounds = 4;
    int first = 1;
    // Options end at the first argument that does not begin with "--", the output folder. With
    // "--rounds 6 out a.mkv" the 6 is taken inside the loop, `first` stops at 3 (out) and the
    // inputs begin at 4.
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--default-arenas") == 0)
            defaultArenas = true;
        else if (std::strcmp(argv[first], "--rounds") == 0 && first + 1 < argc)
            rounds = std::stoi(argv[++first]);
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: tarvex-session-memory [--default-arenas] [--rounds N] "
                             "OUTPUT_FOLDER INPUT...\n");
        return 2;
    }
    // Comes before QApplication, so that it is in force before Qt can start threads.
    if (!defaultArenas)
        tarvex::LimitAllocatorArenas();
    QApplication app(argc, argv);
    const QString folder = QFile::decodeName(argv[first]);
    std::vector<QString> inputs;
    for (int i = first + 1; i < argc; ++i)
        inputs.push_back(QFile::decodeName(argv[i]));

    tarvex::WindowProgram program;
    QString language = "English";
    program.Language().Initialize(program.Language().GetProgramFolder(), language);
    tarvex::MainWindow& window = program.MakeWindow();
    window.show();
    std::printf("start: %ld kB resident\n", ResidentKilobytes());
    const int languages = program.Language().GetLanguageCount();
    for (int round = 1; round <= rounds; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            window.OpenMediaPath(inputs[i]);
            // The path is compared too: after the first file the session may still be Open with
            // the one before, and the state alone would then hold at once.
            if (!RunUntil([&] { return program.Media().CurrentState() ==
                                       tarvex::MediaSession::State::Open &&
                                       program.Media().Path() == inputs[i]; },
                          60000)) {
                std::fprintf(stderr, "could not open %s\n", qPrintable(inputs[i]));
                return 1;
            }
            const QString output = folder + QStringLiteral("/out.wav");
            QFile::remove(output);
            window.SetOutputFile(output);
            bool finished = false;
            const auto connection =
                QObject::connect(&window, &tarvex::MainWindow::conversionFinished,
                                 [&] { finished = true; });
            // Filled in here and not by PrepareConversion, whose message boxes would wait for an
            // answer.
            tarvex::ConversionJob job;
            job.request.input = QFile::encodeName(inputs[i]).toStdString();
            job.request.output = QFile::encodeName(output).toStdString();
            job.request.toTheEnd = true;
            job.output = output;
            program.Conversion().Start(job);
            RunUntil([&] { return finished; }, 600000);
            // `finished` lives for one pass of the loop: left connected, the lambda would write to
            // a dead variable when the next conversion ends.
            QObject::disconnect(connection);
            // The choice moves on with the file and the round: with 3 languages and 2 files, round
            // 1 takes 1 and 2, round 2 takes 2 and 0. The test keeps the remainder from dividing
            // by zero.
            if (languages > 0)
                window.SwitchLanguage(tarvex::IDM_LANGUAGE_FIRST +
                                      static_cast<int>((round + i) % languages));
        }
        std::printf("round %d: %ld kB resident\n", round, ResidentKilobytes());
    }
    return 0;
}
