// tarvex-convert copied elsewhere with its engine, laid out as in the build tree and in an
// installation: the program in bin/, the engine where the program looks for it.
#pragma once

#include <filesystem>
#include <string>

namespace tarvex::test {

// The engine's path from the program's folder.
inline std::filesystem::path EngineFromProgram() {
    return std::filesystem::relative(TARVEX_CONVERT_ENGINE,
                                     std::filesystem::path(TARVEX_CONVERT_EXE).parent_path());
}

// Copies the program and its engine under `root`; gives the program's path.
inline std::string CopyProgram(const std::filesystem::path& root) {
    const std::filesystem::path program = root / "bin" / "tarvex-convert";
    const std::filesystem::path engine = program.parent_path() / EngineFromProgram();
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::create_directories(engine.parent_path());
    std::filesystem::copy_file(TARVEX_CONVERT_EXE, program);
    std::filesystem::copy_file(TARVEX_CONVERT_ENGINE, engine);
    return program.string();
}

}  // namespace tarvex::test
