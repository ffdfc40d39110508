// Finds and loads tarvex-convert's conversion engine in the program's own installation.
#pragma once

#include <string>

#include "cli/conversion_engine.h"

namespace tarvex::cli {

struct LoadedEngine {
    ConversionEngine* engine = nullptr;  // null when it could not be loaded
    std::string problem;                 // then why, naming the file
};

// Loads the engine at TARVEX_ENGINE_PATH, a path relative to the folder of the program's own
// file, the same in the build tree and in an installation. The program's file is read from
// /proc/self/exe: a link to the program, the current folder and the loader's search paths
// (LD_LIBRARY_PATH) change nothing. The library stays loaded to the end of the process.
LoadedEngine LoadConversionEngine();

}  // namespace tarvex::cli
