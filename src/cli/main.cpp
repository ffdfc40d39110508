// tarvex-convert: the command-line front end of the conversion core, for batch use and scripts.
// It reads its command line and answers --help, --version and a command it refuses by itself;
// the rest is run by its conversion engine, loaded only then (cli/conversion_engine.h).
#include <cstdio>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/engine_loader.h"
#include "cli/stop_signals.h"

using namespace tarvex;
using namespace tarvex::cli;

int main(int argc, char** argv) {
    // First of all: a Ctrl+C at any later moment must stop the run, never kill it.
    CatchStopSignals();
    Arguments args;
    if (const auto error = ParseArguments(argc, argv, args))
        return Fail(*error);
    if (args.showHelp) {
        std::fputs(kUsage, stdout);
        return FinishStandardOutput(0);
    }
    if (args.showVersion) {
        std::fputs("tarvex-convert " TARVEX_VERSION "\n", stdout);
        return FinishStandardOutput(0);
    }
    const LoadedEngine loaded = LoadConversionEngine();
    if (!loaded.engine)
        return Fail(loaded.problem);
    return loaded.engine->Run(args, g_stopRequested);
}
