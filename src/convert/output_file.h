// The file a conversion writes, kept apart from the output until it is finished: it is written as
// a temporary file beside the output and renamed over it at the end, so the output only ever
// holds a finished file and a failure leaves the old one as it was.
#pragma once

#include <string>

namespace tarvex {

class ReplacingFile {
  public:
    // `output` as the user named it; a symbolic link is followed to the file it points to, which
    // is what gets replaced.
    explicit ReplacingFile(std::string output);
    ~ReplacingFile();  // discards what was not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Opens a file descriptor to write the content into, or -1. A temporary file beside the
    // output when one can be made there and may replace the output; otherwise the output itself,
    // created or truncated, as when the output is a FIFO or a device, or lies in a folder where
    // the user may not create files.
    int Open();

    // True when the content goes into a temporary file that Commit puts in the output's place.
    bool replacesOutput() const { return !temporary_.empty(); }

    // Once the content is complete and its descriptor closed: renames the temporary file over the
    // output. False, with the temporary file removed, when the rename fails. True in place.
    bool Commit();

    // Removes the temporary file, leaving the output untouched. Nothing to do in place.
    void Discard();

  private:
    std::string output_;     // as given
    std::string target_;     // the output with its symbolic links followed
    std::string temporary_;  // empty when writing in place
};

}  // namespace tarvex
