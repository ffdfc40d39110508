// The rules for the paths the main window shows and writes: the short name of the open file, the
// folder the Browse dialog starts in and the name it gives the output. Pure functions of their
// arguments, except where a comment says otherwise.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "convert/output_file.h"

namespace tarvex {

class SettingsStore;

// A short name for the info line: the file name, a disc's folder for a DVD's .ifo file, or the
// whole text of an address.
QString MakeDisplayName(const QString& path);

// The folder the Browse dialog offers for the output `output`: the part before its last slash,
// or "." when it has none.
QString BrowseFolderFor(const QString& output);

// The output path for a name chosen in the Browse dialog: its extension, if the file name has
// one, replaced by ".wav".
QString WavPathFor(const QString& chosen);

// True when a regular file is at `path`, links followed, readable or not (asks the file system).
bool FileExists(const QString& path);

// The default output lies in the music folder, which a new account may not have yet: makes that
// folder when `output` lies directly in it (changes the file system).
void CreateMusicFolderFor(const QString& output);

// Moves the regular file `path` (not a link, a FIFO or a device, whose replacing writes through
// them) to the desktop's trash; where it went there, or empty when it stays (no trash on that
// file system). Changes the file system.
QString MoveReplacedFileToTrash(const QString& path);

// Puts a file moved to the trash back at `path`, as long as nothing has taken that place. Does
// nothing when `inTrash` is empty.
void RestoreFromTrash(const QString& inTrash, const QString& path);

// A WAV file the window wrote, as it was when written: a file at that path of that size and
// modification time is still the program's own output.
struct WrittenFile {
    std::string path;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
};

// The outputs the window wrote last (at most 64), kept in the settings; RememberWrittenFile adds
// `path` as it is now (reads the file system).
std::vector<WrittenFile> ReadWrittenFiles(const SettingsStore& settings);
void RememberWrittenFile(SettingsStore& settings, const QString& path);
// The file at `path` is one of `ownFiles`, unchanged since (reads the file system).
bool IsUnchangedOwnFile(const std::vector<WrittenFile>& ownFiles, const std::string& path);

// A trash can take the regular file at `path`: by the desktop's trash rules, the home trash for
// a file on the home's file system, otherwise `.Trash/UID` or `.Trash-UID` at the top of the
// file's own file system, existing or to be made (reads the file system; makes the home trash's
// folders when missing).
bool TrashCanTake(const QString& path);

// The window's rule for an output it replaces. The trash is for what the program did not make:
// a file of the user's (or one the program wrote and something changed since) goes to the
// desktop's trash at the moment the finished file takes its place, so that a wrong Yes can be
// undone, and comes back where the new file could not take it. A WAV file the program wrote
// itself, unchanged since, is replaced without a copy in the trash: converting again is the
// undo, and a day of tries must not fill the trash with gigabytes of earlier takes. Until the
// finished file is there, the old file keeps its name, whatever ends the program. Called on the
// conversion's thread.
class TrashReplacedFiles final : public ReplaceHooks {
  public:
    explicit TrashReplacedFiles(std::vector<WrittenFile> ownFiles = {})
        : ownFiles_(std::move(ownFiles)) {}
    void BeforeReplacing(const std::string& path) override;
    void ReplacingFailed(const std::string& path) override;

  private:
    const std::vector<WrittenFile> ownFiles_;
    std::mutex mutex_;
    std::map<std::string, QString> inTrash_;
};

}  // namespace tarvex
