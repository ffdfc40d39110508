// The language object: the catalogue of language files, the texts of the current language, the
// message look-ups with their built-in English fallback, and the interface font.
//
// Threads: every operation runs on the GUI thread. A language switch empties and refills the text
// lists, so no other thread may read them; the conversion worker does not ask for the
// Convert/Stop caption itself but posts its state to the GUI thread (a queued call), where the
// caption is looked up and set. Nothing here locks.
#pragma once

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "i18n/language_file.h"

namespace tarvex {

class SettingsStore;

struct TextEntry {
    std::uint32_t id;
    QString text;  // may be empty
};

// What a language name says about its locale.
struct LocaleMatch {
    QString localeName;  // "english", or the row's abbreviation in lower case ("deu")
    int primaryLanguage = 0;
    int subLanguage = 0;
    std::uint32_t codePage = 0;  // for language files saved without a marker
    QString localeTag;           // as Qt and the C library name the locale ("de", "en_US")
};

class LanguageManager {
  public:
    // Reports a problem to the user: its text and its caption.
    using MessageHandler = std::function<void(const QString& text, const QString& caption)>;

    LanguageManager();

    // The folder that holds the "language" folder: the executable's parent folder when it has
    // language/English.ini (in any letter case), otherwise the executable's own folder. No
    // trailing slash.
    QString GetProgramFolder() const;
    static QString ProgramFolderFor(const QString& executablePath);

    // Lists the language files of `programFolder`/language and selects `languageName` (which
    // becomes "english" when the catalogue lacks it). False, with nothing loaded, when the folder
    // holds no language file.
    bool Initialize(const QString& programFolder, QString& languageName);

    // Fills the catalogue with the names of the entries of the language folder that end in
    // ".ini" in any letter case (less that suffix; one name for Name.ini and Name.INI), in byte
    // order. False when there is none. A file whose name is not valid UTF-8 cannot be named by
    // the program's strings: it is left out with a line on the standard error.
    bool ScanLanguages();

    // Makes `languageName` current when the catalogue has it (without regard to letter case;
    // the caller's spelling is kept), otherwise "english" (and `languageName` becomes
    // "english"), then loads it. Always true.
    bool SelectLanguage(QString& languageName);

    int GetLanguageCount() const;
    // The catalogue entry at `index`; empty when there is no such entry.
    QString GetLanguageName(int index) const;
    QString GetCurrentLanguage() const;
    // The current language is "english" only because the one asked for is not in the catalogue
    // (or there is none): not a choice to store.
    bool IsFallbackLanguage() const { return fallback_; }

    // The current language's STRING text of `id`, else the built-in English string, else empty.
    QString GetString(std::uint32_t id) const;
    // The current language's DIALOG text of `id`, else the built-in English string of the same
    // identifier, else empty (so 1000, the Convert button, has no fallback).
    QString GetDialogString(std::uint32_t id) const;
    // The MENU or DIALOG text of `id` of the current language; empty when it has none.
    QString GetMenuText(std::uint32_t id) const;
    QString GetDialogText(std::uint32_t id) const;

    // Reads the language file of `languageName` into the text lists (which must be empty), sets
    // the locales, and loads the language's font. False, with nothing changed, when the
    // catalogue is empty.
    bool LoadLanguage(const QString& languageName);

    // The encoding marker in a language name: "_utf-8" before "_unicode", in any letter case.
    static LanguageEncoding GetEncoding(const QString& languageName);

    // Matches the language name, less its marker, against "english" and the locale table. When
    // there is no match, tells the user and leaves `match` as it was.
    bool MatchLocale(const QString& languageName, LocaleMatch& match) const;

    // The settings the languages' fonts are read from and stored in; the caller keeps them
    // alive. Without them every language has the default font, and a chosen one lasts until
    // the language changes.
    void UseSettings(SettingsStore* settings);

    // Builds the interface font from the settings section of the current language. False (the
    // user told "Failed to create font", no font held) when no font can be made.
    bool LoadFont();
    // Stores `font` as the current language's interface font. Always true.
    bool SaveFont(const QFont& font);
    // The interface font; none before the first language load or after a failed creation.
    std::optional<QFont> GetFont() const;
    void SetFont(const QFont& font);

    // State of the current language.
    int GetPrimaryLanguage() const;
    int GetSubLanguage() const;
    QString GetIniPath() const;

    // Where the language object reports what went wrong (a language file too large or badly
    // named, no font): the window program shows it through its prompts. Without a handler the
    // reports go to the log.
    void SetMessageHandler(MessageHandler handler);

  private:
    void ShowMessage(const QString& text, const QString& caption) const;
    // The catalogue's spelling of a language name, so that its file opens on a file system
    // that tells letter case apart.
    QString CatalogueSpelling(const QString& languageName) const;

    QString language_;
    bool fallback_ = true;
    QStringList languages_;
    // The file name of each catalogue entry, as its suffix is spelt in the folder.
    QHash<QString, QString> languageFiles_;
    std::vector<TextEntry> menuTexts_;
    std::vector<TextEntry> stringTexts_;
    std::vector<TextEntry> dialogTexts_;
    QString folder_;
    int subLanguage_;
    int primaryLanguage_;
    QString iniPath_;
    LanguageEncoding encoding_;
    std::optional<QFont> font_;
    SettingsStore* settings_ = nullptr;
    MessageHandler messageHandler_;
};

}  // namespace tarvex
