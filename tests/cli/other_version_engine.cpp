// In the engine's place, an engine built as another version of tarvex-convert: its entry refuses
// the program, as the real engine's does for any version but its own (engine_cli_test.cpp).
#include "cli/conversion_engine.h"

extern "C" __attribute__((visibility("default"))) tarvex::cli::ConversionEngine*
TarvexConversionEngine(const char* /*version*/) {
    return nullptr;
}
