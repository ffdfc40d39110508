// The entry the program finds in the engine's library, and the one name the library exports.
#include <cstring>
#include <type_traits>

#include "cli/command_run.h"
#include "cli/conversion_engine.h"

namespace tarvex::cli {

namespace {

class Engine final : public ConversionEngine {
  public:
    int Run(const Arguments& args, const std::atomic<bool>& stop) override {
        return RunCommand(args, stop);
    }
};

}  // namespace

}  // namespace tarvex::cli

extern "C" __attribute__((visibility("default"))) tarvex::cli::ConversionEngine*
TarvexConversionEngine(const char* version) {
    static tarvex::cli::Engine engine;
    if (std::strcmp(version, TARVEX_VERSION) != 0)
        return nullptr;
    return &engine;
}
static_assert(std::is_same_v<decltype(&TarvexConversionEngine), tarvex::cli::EngineEntry>);
