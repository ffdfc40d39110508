// The per-user settings store: named sections of string and 32-bit integer values, kept in
// ~/.config/Orvanel/<executable base name>.ini (QSettings, INI format, user scope).
#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class QSettings;

namespace tarvex {

// The settings of the "Option" section; the interface font keys are in i18n/interface_font.h.
inline constexpr char kOptionSection[] = "Option";
inline constexpr char kCurrentLanguageKey[] = "CurrentLanguage";
inline constexpr char kDefaultLanguage[] = "english";
inline constexpr char kOutputFileKey[] = "output_cut_file";
inline constexpr char kOutputFileName[] = "output.wav";
// The folder of the last media file opened, where the Open dialog starts.
inline constexpr char kMediaFolderKey[] = "last_media_folder";
// Where the windows were last: the main window's and the preview's top-left frame corners and
// the preview's picture size.
inline constexpr char kMainWindowXKey[] = "main_window_x";
inline constexpr char kMainWindowYKey[] = "main_window_y";
inline constexpr char kPreviewXKey[] = "preview_x";
inline constexpr char kPreviewYKey[] = "preview_y";
inline constexpr char kPreviewWidthKey[] = "preview_width";
inline constexpr char kPreviewHeightKey[] = "preview_height";
// The output format chosen in the menu, in tarvex-convert's words: source|16|24|32f,
// source|44100|48000 and source|1|2.
inline constexpr char kOutputBitsKey[] = "output_bits";
inline constexpr char kOutputRateKey[] = "output_rate";
inline constexpr char kOutputChannelsKey[] = "output_channels";
// "on" writes the marks inside the WAV file; anything else leaves the plain 44-byte header.
inline constexpr char kOutputMarkersKey[] = "output_markers";
// The folder the chapters were last written to.
inline constexpr char kChapterFolderKey[] = "chapter_folder";

// The program's per-user data folder beside the settings: ~/.local/share/Orvanel/<executable
// base name> (the XDG data home). Not made here.
QString UserDataFolder();

// One store is used from one thread at a time (the program keeps one, on the GUI thread).
class SettingsStore {
  public:
    // The store of this program: organisation "Orvanel", application name the executable's
    // base name.
    SettingsStore();
    ~SettingsStore();
    SettingsStore(SettingsStore&&) noexcept;
    SettingsStore& operator=(SettingsStore&&) noexcept;

    // The language the windows were last shown in; "english" when none is stored.
    QString CurrentLanguage() const;
    bool SetCurrentLanguage(const QString& languageName);
    // The output file; DefaultOutputFile() when none is stored.
    QString OutputFile() const;
    bool SetOutputFile(const QString& path);
    // The folder of the last media file opened; empty when none is stored.
    QString MediaFolder() const;
    bool SetMediaFolder(const QString& folder);
    // The folder the chapters were last written to; `fallback` when none is stored.
    QString ChapterFolder(const QString& fallback) const;
    bool SetChapterFolder(const QString& folder);

    // The settings file is read only when it is a regular file of at most 1 MB; otherwise every
    // value is its default, nothing is written to it, and Problem() says why. A value is written
    // only when it differs from the stored one, so a file edited by hand stays as it is.

    // The stored text, or `defaultText` when the section or the value is missing.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultText) const;

    // The stored 32-bit integer, or `defaultValue` when it is missing or is not one.
    int ReadInt(const QString& section, const QString& key, int defaultValue) const;

    // Store a value at once, creating the section when needed. False when it could not be
    // written, or the file could not be read.
    bool WriteString(const QString& section, const QString& key, const QString& text);
    bool WriteInt(const QString& section, const QString& key, int value);

    // The path of the file behind the store.
    QString FileName() const;

    // Why the settings file is not used (a FIFO, a folder, too large), or empty.
    QString Problem() const;

  private:
    bool WriteValue(const QString& section, const QString& key, const QVariant& value);
    // The settings as the file holds them now, or none when it cannot be read.
    std::unique_ptr<QSettings> OpenSnapshot() const;

    QString application_;
    // How the file spells its sections and keys, kept while the file stays the same.
    class SpellingIndex;
    std::unique_ptr<SpellingIndex> spellings_;
};

// The base name of the running executable, without its extension.
QString ExecutableBaseName();

// The first default of "output_cut_file": output.wav in the user's music folder, or in the home
// folder when the system names no music folder.
QString DefaultOutputFile();

}  // namespace tarvex
