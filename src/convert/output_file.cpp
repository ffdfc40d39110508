#include "convert/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel itself follows in a path before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

// The file a path leads to when its last component is a symbolic link, even when that file does
// not exist yet: a rename must replace the file, not the link.
std::string FollowLinks(const std::string& path) {
    fs::path current = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)))
            return current.string();
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            return current.string();
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return path;  // a loop: opening it in place reports the failure
}

// A hidden name beside the target, short enough for any file system's name limit.
std::string TemporaryName(const fs::path& target, std::mt19937_64& random) {
    constexpr std::size_t kKeptNameBytes = 200;
    std::string name = target.filename().string().substr(0, kKeptNameBytes);
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    return (folder / ("." + name + "." + tag + ".part")).string();
}

// A rename can only replace a file that may be written and, in a folder with the sticky bit (as
// /tmp), one that the user owns.
bool MayReplace(const std::string& target, const struct stat& file) {
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty())
        folder = ".";
    struct stat dir {};
    if (stat(folder.c_str(), &dir) != 0)
        return false;
    const uid_t user = geteuid();
    return (dir.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user || dir.st_uid == user;
}

}  // namespace

ReplacingFile::ReplacingFile(std::string output) : output_(std::move(output)) {}

ReplacingFile::~ReplacingFile() {
    Discard();
}

int ReplacingFile::Open() {
    Discard();
    target_ = FollowLinks(output_);
    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (!exists || (S_ISREG(existing.st_mode) && MayReplace(target_, existing))) {
        std::random_device seed;
        std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = TemporaryName(target_, random);
            // 0666 less the umask: the mode a new output would get from the C library.
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                temporary_ = std::move(name);
                if (exists) {
                    // The replacement keeps the old file's permissions and, where allowed, owner.
                    fchmod(fd, existing.st_mode & 0777);
                    if (existing.st_uid != geteuid() || existing.st_gid != getegid())
                        (void)fchown(fd, existing.st_uid, existing.st_gid);
                }
                return fd;
            }
            if (errno != EEXIST)
                break;  // no file can be made beside it: write in place
        }
    }
    return open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool ReplacingFile::Commit() {
    if (temporary_.empty())
        return true;
    const bool renamed = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (renamed)
        temporary_.clear();
    else
        Discard();
    return renamed;
}

void ReplacingFile::Discard() {
    if (!temporary_.empty())
        unlink(std::exchange(temporary_, {}).c_str());
}

}  // namespace tarvex
