#include "cli/engine_loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "convert/printable_name.h"

namespace tarvex::cli {

namespace {

std::string LoaderError() {
    const char* error = dlerror();
    return error ? error : "no reason given";
}

// The dynamic loader maps the parts of a library without checking that its file holds them: a
// library cut short (a copy that ran out of room) would end the program with SIGBUS once they are
// read. The reason when a part to be loaded lies past the end of the file; other faults are left
// to the loader, which names them.
std::optional<std::string> CutShort(const std::string& path) {
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    std::optional<std::string> problem;
    struct stat status {};
    Elf64_Ehdr header{};
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
        pread(file, &header, sizeof header, 0) == sizeof header &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
        header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr)) {
        const auto size = static_cast<std::uint64_t>(status.st_size);
        for (unsigned i = 0; i < header.e_phnum && !problem; ++i) {
            Elf64_Phdr part{};
            const std::uint64_t at = header.e_phoff + std::uint64_t{i} * sizeof part;
            const bool read = at <= size && pread(file, &part, sizeof part,
                                                  static_cast<off_t>(at)) == sizeof part;
            if (!read || (part.p_type == PT_LOAD &&
                          (part.p_offset > size || part.p_filesz > size - part.p_offset))) {
                problem = "the file is cut short (" + std::to_string(size) + " bytes)";
            }
        }
    }
    close(file);
    return problem;
}

}  // namespace

LoadedEngine LoadConversionEngine() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {nullptr,
                "cannot load the conversion engine: the program's own file is unknown "
                "(/proc/self/exe: " +
                    error.message() + ")"};
    }
    const std::string path = (program.parent_path() / TARVEX_ENGINE_PATH).lexically_normal();
    const std::string cannotLoad = "cannot load the conversion engine: ";
    const std::string reinstall = " (the installation of tarvex-convert is incomplete)";
    if (const auto problem = CutShort(path))
        return {nullptr, cannotLoad + PrintableName(path) + ": " + *problem + reinstall};
    // Bound lazily, as a program is: binding every name of the libraries FFmpeg brings at once
    // (RTLD_NOW) costs a tenth more start-up. The engine's own names are all resolved when it is
    // linked (--no-undefined).
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return {nullptr, cannotLoad + PrintableName(LoaderError()) + reinstall};
    const auto entry = reinterpret_cast<EngineEntry>(dlsym(library, kEngineEntry));
    if (!entry) {
        return {nullptr, PrintableName(path) + " is not the conversion engine of tarvex-convert" +
                             reinstall};
    }
    ConversionEngine* engine = entry(TARVEX_VERSION);
    if (!engine) {
        return {nullptr, PrintableName(path) +
                             " is the conversion engine of another version than "
                             "tarvex-convert " TARVEX_VERSION +
                             reinstall};
    }
    return {engine, {}};
}

}  // namespace tarvex::cli
