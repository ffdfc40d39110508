#include "convert/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>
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

// A hidden name beside the target. It is made relative to the folder's descriptor, so it never
// makes a path too long, and stays below any file system's name limit of 255 bytes.
std::string TemporaryName(const std::string& targetName, std::mt19937_64& random) {
    constexpr std::size_t kKeptNameBytes = 200;
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
    return "." + targetName.substr(0, kKeptNameBytes) + "." + tag + ".part";
}

// A rename can only replace a file that may be written and, in a folder with the sticky bit (as
// /tmp), one that the user owns.
bool MayReplace(const std::string& target, const struct stat& file, int folder) {
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    struct stat dir {};
    if (fstat(folder, &dir) != 0)
        return false;
    const uid_t user = geteuid();
    return (dir.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user || dir.st_uid == user;
}

// The mode the C library gives a new file: 0666 less the umask. Read without umask(), which
// would change it for every thread for a moment.
mode_t NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 0644;
}

// Waits for a reader of the FIFO without blocking, so that a stop ends the wait.
int OpenFifo(const std::string& path, const std::atomic<bool>* stop) {
    for (;;) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO)
            return fd;
        if (stop != nullptr && stop->load()) {
            errno = EINTR;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Temporary files being written, for RemoveUnfinishedFiles: a fixed table that a signal handler
// can read without locks. Each slot is owned by one ReplacingFile from Open to Commit/Discard.
struct UnfinishedFile {
    std::atomic<int> folder{-1};  // -1: the slot is free
    std::atomic<bool> claimed{false};
    char name[256] = {};
};
constexpr int kUnfinishedSlots = 16;
UnfinishedFile g_unfinished[kUnfinishedSlots];

int Register(int folder, const std::string& name) {
    if (name.size() >= sizeof g_unfinished[0].name)
        return -1;
    for (int i = 0; i < kUnfinishedSlots; ++i) {
        bool expected = false;
        if (g_unfinished[i].claimed.compare_exchange_strong(expected, true)) {
            std::memcpy(g_unfinished[i].name, name.c_str(), name.size() + 1);
            g_unfinished[i].folder.store(folder);
            return i;
        }
    }
    return -1;
}

void Unregister(int slot) {
    if (slot < 0)
        return;
    g_unfinished[slot].folder.store(-1);
    g_unfinished[slot].claimed.store(false);
}

}  // namespace

void RemoveUnfinishedFiles() {
    for (auto& file : g_unfinished) {
        const int folder = file.folder.exchange(-1);
        if (folder >= 0)
            unlinkat(folder, file.name, 0);
    }
}

ReplacingFile::ReplacingFile(std::string output, OutputLink links,
                             std::shared_ptr<ReplaceHooks> hooks)
    : output_(std::move(output)), links_(links), hooks_(std::move(hooks)) {}

ReplacingFile::~ReplacingFile() {
    Discard();
    CloseFolder();
}

void ReplacingFile::CloseFolder() {
    if (folder_ >= 0)
        close(std::exchange(folder_, -1));
}

int ReplacingFile::OpenInPlace(const std::atomic<bool>* stop) {
    // A link that is to be replaced is never written through: in place, it is refused (ELOOP).
    const int noFollow = links_ == OutputLink::Replace ? O_NOFOLLOW : 0;
    struct stat existing {};
    const int found = links_ == OutputLink::Replace ? lstat(output_.c_str(), &existing)
                                                    : stat(output_.c_str(), &existing);
    if (found == 0 && S_ISFIFO(existing.st_mode))
        return OpenFifo(output_, stop);
    return open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | noFollow, 0666);
}

int ReplacingFile::Open(const std::atomic<bool>* stop) {
    Discard();
    CloseFolder();
    kept_.clear();
    // What the name leads to, links followed by the system: a FIFO or a device behind a link
    // (/dev/stdout) is written where it is.
    struct stat named {};
    const bool replaceLink = links_ == OutputLink::Replace && lstat(output_.c_str(), &named) == 0 &&
                             S_ISLNK(named.st_mode);
    if (replaceLink) {
        // The link's name gets the new file; what it pointed to stays as it was.
    } else if ((links_ == OutputLink::Replace ? lstat(output_.c_str(), &named)
                                              : stat(output_.c_str(), &named)) == 0) {
        if (!S_ISREG(named.st_mode))
            return OpenInPlace(stop);
    } else if (errno != ENOENT) {
        return -1;  // a link loop, a folder that may not be searched: nothing to write
    }

    target_ = links_ == OutputLink::Replace ? output_ : FollowLinks(output_);
    const fs::path target(target_);
    targetName_ = target.filename().string();
    const std::string folder =
        target.parent_path().empty() ? std::string(".") : target.parent_path().string();
    folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        return -1;
    // A link to be replaced has no mode to pass on: the new file gets a new file's.
    oldExists_ = !replaceLink && fstatat(folder_, targetName_.c_str(), &old_, 0) == 0;
    if (oldExists_ && (!S_ISREG(old_.st_mode) || !MayReplace(target_, old_, folder_)))
        return OpenInPlace(stop);

    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(targetName_, random);
        // Private until finished: the new audio must not be readable where the old was not.
        const int fd = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            temporary_ = std::move(name);
            slot_ = Register(folder_, temporary_);
            return fd;
        }
        if (errno == EACCES || errno == EPERM)
            return OpenInPlace(stop);  // the folder takes no new files: the only way to write
        if (errno != EEXIST)
            return -1;  // no room, a name too long, a read-only disk: the old output stays
    }
    return -1;
}

bool ReplacingFile::Commit() {
    if (temporary_.empty())
        return true;
    // The replacement keeps the old file's permissions and, where allowed, owner.
    if (oldExists_) {
        if (old_.st_uid != geteuid() || old_.st_gid != getegid())
            (void)fchownat(folder_, temporary_.c_str(), old_.st_uid, old_.st_gid,
                           AT_SYMLINK_NOFOLLOW);
        fchmodat(folder_, temporary_.c_str(), old_.st_mode & 0777, 0);
    } else {
        fchmodat(folder_, temporary_.c_str(), NewFileMode(), 0);
    }
    const bool told = oldExists_ && hooks_ != nullptr;
    if (told)
        hooks_->BeforeReplacing(target_);
    if (renameat(folder_, temporary_.c_str(), folder_, targetName_.c_str()) == 0) {
        Unregister(std::exchange(slot_, -1));
        temporary_.clear();
        return true;
    }
    const int renameError = errno;
    if (told)
        hooks_->ReplacingFailed(target_);
    if (unlinkat(folder_, temporary_.c_str(), 0) != 0) {
        // A folder made read-only meanwhile: the finished file stays where it was written.
        const fs::path folder = fs::path(target_).parent_path();
        kept_ = (folder.empty() ? fs::path(temporary_) : folder / temporary_).string();
    }
    Unregister(std::exchange(slot_, -1));
    temporary_.clear();
    errno = renameError;
    return false;
}

void ReplacingFile::Discard() {
    if (temporary_.empty())
        return;
    unlinkat(folder_, std::exchange(temporary_, {}).c_str(), 0);
    Unregister(std::exchange(slot_, -1));
}

}  // namespace tarvex
