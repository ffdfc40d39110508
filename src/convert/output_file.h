// The file a conversion writes, kept apart from the output until it is finished: it is written as
// a temporary file beside the output and renamed over it at the end, so the output only ever
// holds a finished file and a failure leaves the old one as it was.
#pragma once

#include <sys/stat.h>
#include <atomic>
#include <memory>
#include <string>

namespace tarvex {

// Told on the conversion's thread when a finished file is about to take an old file's place,
// and when it could not: the window moves the old file to the desktop's trash at that moment,
// and back where the new one failed to take its place. Until then the old file keeps its name.
class ReplaceHooks {
  public:
    virtual ~ReplaceHooks() = default;
    virtual void BeforeReplacing(const std::string& path) = 0;
    virtual void ReplacingFailed(const std::string& path) = 0;
};

// What a symbolic link named as the output stands for.
enum class OutputLink {
    Follow,   // the file it points to is written and replaced: the output the user named
    Replace,  // the link itself is replaced, its target left alone: a file a batch names in its
              // folder, which must never write outside that folder
};

class ReplacingFile {
  public:
    // `output` as the user named it; a symbolic link as `links` says.
    explicit ReplacingFile(std::string output, OutputLink links = OutputLink::Follow,
                           std::shared_ptr<ReplaceHooks> hooks = nullptr);
    ~ReplacingFile();  // discards what was not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens a file descriptor to write the content into, or -1 with errno set. A temporary file
    // beside the output, readable by the user alone until Commit, when one can be made there and
    // may replace the output. The output itself, created or truncated, where the folder refuses
    // new files (EACCES, EPERM, a sticky folder) or the output is not a regular file (a FIFO, a
    // device). Any other failure to make the temporary file leaves the output untouched. The open
    // of a FIFO without a reader waits for one until `stop` is set (then errno is EINTR).
    int Open(const std::atomic<bool>* stop = nullptr);

    // True when the content goes into a temporary file that Commit puts in the output's place.
    bool replacesOutput() const { return !temporary_.empty(); }

    // Once the content is complete and its descriptor closed: gives the temporary file the old
    // output's mode and owner (or a new file's mode) and renames it over the output. False, with
    // errno set, when the rename fails: the temporary file is then removed, or, where even that
    // fails, kept where keptFile() says. True in place.
    bool Commit();

    // Removes the temporary file, leaving the output untouched. Nothing to do in place.
    void Discard();

    // The finished file that could not take the output's place nor be removed; else empty.
    const std::string& keptFile() const { return kept_; }

  private:
    int OpenInPlace(const std::atomic<bool>* stop);
    void CloseFolder();

    std::string output_;  // as given
    OutputLink links_;
    std::shared_ptr<ReplaceHooks> hooks_;
    std::string target_;     // the output with its symbolic links followed
    int folder_ = -1;        // the target's folder, which the names below are relative to
    std::string temporary_;  // empty when writing in place
    std::string targetName_;
    struct stat old_ {};  // the output replaced, when oldExists_
    bool oldExists_ = false;
    int slot_ = -1;  // in the table of unfinished files
    std::string kept_;
};

// Removes the temporary file of every conversion of the process that is not finished. Only
// async-signal-safe calls: for a handler of a fatal signal, or a front end that must end at once.
void RemoveUnfinishedFiles();

}  // namespace tarvex
