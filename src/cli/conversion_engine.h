// What tarvex-convert's program asks of its conversion engine. The engine is a private shared
// library with every step that reads media; the program loads it, and FFmpeg with it, only for a
// command that needs one, so that --help, --version and a refused command line start without the
// 130 or so libraries FFmpeg brings.
#pragma once

#include <atomic>

#include "cli/command_line.h"

namespace tarvex::cli {

class ConversionEngine {
  public:
    // Runs the command `args` describes, watching `stop`; gives the exit status. Once a process.
    virtual int Run(const Arguments& args, const std::atomic<bool>& stop) = 0;

  protected:
    ~ConversionEngine() = default;
};

// The engine's one entry, found by its name kEngineEntry: the engine, which lives as long as its
// library, when `version` is the one the engine was built as; null for another version, whose
// arguments it might read otherwise.
using EngineEntry = ConversionEngine* (*)(const char* version);
inline constexpr char kEngineEntry[] = "TarvexConversionEngine";

}  // namespace tarvex::cli
