/*
 * Finds the language files beside the program, loads one of them, and answers text look-ups by
 * numeric identifier. Initialize scans the folder into a catalogue, and SelectLanguage settles the
 * current name and empties the three text lists before LoadLanguage refills them from the file,
 * sets the locales and builds the font. The order matters: the font is read under the name held in
 * language_, and loading appends to the lists without clearing them. String and dialog look-ups
 * can fall back to built-in English, while menu look-ups return what the file gave.
 */
#include "i18n/language_manager.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "i18n/builtin_tables.h"
#include "i18n/interface_font.h"
#include "i18n/system_locale.h"
#include "settings/settings_store.h"

namespace tarvex {

namespace {

constexpr char kEnglish[] = "english";
constexpr char kLanguageFolder[] = "/language/";
constexpr char kIniSuffix[] = ".ini";

// A regular file, through any symbolic links: folders, FIFOs, devices and broken links or loops
// are no language files, and opening a FIFO would wait for a writer that never comes.
bool IsRegularFile(const QString& path) {
    struct stat file {};
    return stat(QFile::encodeName(path).constData(), &file) == 0 && S_ISREG(file.st_mode);
}

// Qt lists no entry whose name is not valid UTF-8: such a language file cannot be named by the
// program's strings. It is left out with a line that shows its bytes as \xHH.
void TellOfNamesNotInUtf8(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    DIR* listing = opendir(path.constData());
    if (listing == nullptr)
        return;
    while (const dirent* entry = readdir(listing)) {
        const QByteArray name(entry->d_name);
        // The suffix test runs on the raw bytes, because a name that is not valid UTF-8 would not
        // survive the conversion to QString and back.
        if (QUtf8StringView(name).isValidUtf8() || !name.toLower().endsWith(kIniSuffix))
            continue;
        QByteArray shown;
        for (const char byte : name) {
            const auto value = static_cast<unsigned char>(byte);
            // Bytes from 0x80 up give two hexadecimal digits without padding: 0xFC is shown as
            // \xfc.
            shown += value < 0x80 ? QByteArray(1, byte) : "\\x" + QByteArray::number(value, 16);
        }
        std::fprintf(stderr,
                     "tarvex: the language file \"%s\" in %s is left out: its name is not valid "
                     "UTF-8\n",
                     shown.constData(), path.constData());
    }
    closedir(listing);
}

QString FindText(const std::vector<TextEntry>& texts, std::uint32_t id) {
    const auto found = std::find_if(texts.begin(), texts.end(),
                                    [id](const TextEntry& entry) { return entry.id == id; });
    return found == texts.end() ? QString() : found->text;
}

// Tests for empty text, not for a missing entry: LoadLanguage stores an entry for every key, with
// an empty text where the file gives none, and those must reach the built-in string too.
QString TextOrBuiltIn(const std::vector<TextEntry>& texts, std::uint32_t id) {
    const QString text = FindText(texts, id);
    if (!text.isEmpty()) {
        return text;
    }
    const char* builtIn = BuiltInString(id);
    return builtIn != nullptr ? QString::fromUtf8(builtIn) : QString();
}

}  // namespace

// 9 and 1 are the numbers MatchLocale gives for "english", so the state agrees with language_
// before anything is loaded.
LanguageManager::LanguageManager()
    : language_(QString::fromLatin1(kEnglish)),
      subLanguage_(1),
      primaryLanguage_(9),
      encoding_(kEncodingAnsi) {}

QString LanguageManager::GetProgramFolder() const {
    std::error_code error;
    // With an error code the call returns an empty path instead of throwing, and ProgramFolderFor
    // turns that into an empty folder.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return ProgramFolderFor(QFile::decodeName(executable.c_str()));
}

// Works on the text of the path: "/opt/app/bin/run" gives the executable folder "/opt/app/bin" and
// the parent "/opt/app", which is returned if "/opt/app/language" holds a readable English.ini. A
// path without a second slash has no parent to try.
QString LanguageManager::ProgramFolderFor(const QString& executablePath) {
    const QString executableFolder = executablePath.left(executablePath.lastIndexOf(u'/'));
    const qsizetype slash = executableFolder.lastIndexOf(u'/');
    if (slash < 0) {
        return executableFolder;
    }
    const QString parentFolder = executableFolder.left(slash);
    // "English.ini" in whatever letter case the file system keeps it.
    const QDir languages(parentFolder + QLatin1String(kLanguageFolder));
    for (const QString& entry : languages.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.compare(QStringLiteral("English.ini"), Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray english = QFile::encodeName(languages.filePath(entry));
        if (IsRegularFile(QFile::decodeName(english)) && access(english.constData(), R_OK) == 0)
            return parentFolder;
    }
    return executableFolder;
}

// The catalogue is emptied here because ScanLanguages just adds to it. On a false return the
// folder and catalogue are already replaced, but the current language, its texts and the font stay
// as they were.
bool LanguageManager::Initialize(const QString& programFolder, QString& languageName) {
    folder_ = programFolder;
    languages_.clear();
    languageFiles_.clear();
    ScanLanguages();
    if (languages_.isEmpty()) {
        return false;
    }
    SelectLanguage(languageName);
    return true;
}

bool LanguageManager::ScanLanguages() {
    const QDir folder(folder_ + QLatin1String(kLanguageFolder));
    TellOfNamesNotInUtf8(folder.path());
    // The filter is wide on purpose: QDir counts broken links and FIFOs as System entries, and
    // IsRegularFile below decides what is kept.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // A file named only ".ini" would give a language without a name.
        if (!entry.endsWith(QLatin1String(kIniSuffix), Qt::CaseInsensitive) || entry.size() <= 4) {
            continue;
        }
        if (!IsRegularFile(folder.filePath(entry))) {
            continue;
        }
        // Name.ini and Name.INI are one language, read from Name.ini when both exist.
        const QString name = entry.chopped(4);
        // The look-up respects letter case, so "german.ini" and "German.ini" stay two languages.
        // For one name, a lower-case ".ini" replaces another spelling listed earlier and is not
        // replaced by one listed later.
        const auto known = languageFiles_.constFind(name);
        if (known == languageFiles_.cend()) {
            languages_.append(name);
            languageFiles_.insert(name, entry);
        } else if (entry.endsWith(QLatin1String(kIniSuffix))) {
            languageFiles_.insert(name, entry);
        }
    }
    // Sorted on UTF-8 bytes because QString compares UTF-16 units, which would put characters
    // beyond U+FFFF before those from U+E000 to U+FFFF. Upper-case ASCII letters come before
    // lower-case ones.
    std::sort(languages_.begin(), languages_.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return !languages_.isEmpty();
}

// The fallback is set up first and undone by a match. Asked for "german" with "German" in the
// catalogue, language_ becomes "german" and fallback_ false; asked for an absent name, both
// language_ and the caller's string end as "english".
bool LanguageManager::SelectLanguage(QString& languageName) {
    menuTexts_.clear();
    stringTexts_.clear();
    dialogTexts_.clear();
    language_ = QString::fromLatin1(kEnglish);
    fallback_ = true;
    for (const QString& entry : std::as_const(languages_)) {
        if (entry.compare(languageName, Qt::CaseInsensitive) == 0) {
            language_ = languageName;
            fallback_ = false;
            break;
        }
    }
    if (languageName != language_) {
        languageName = QString::fromLatin1(kEnglish);
    }
    LoadLanguage(languageName);
    return true;
}

int LanguageManager::GetLanguageCount() const {
    return static_cast<int>(languages_.size());
}

QString LanguageManager::GetLanguageName(int index) const {
    return languages_.value(index);
}

QString LanguageManager::GetCurrentLanguage() const {
    return language_;
}

QString LanguageManager::GetString(std::uint32_t id) const {
    return TextOrBuiltIn(stringTexts_, id);
}

QString LanguageManager::GetDialogString(std::uint32_t id) const {
    return TextOrBuiltIn(dialogTexts_, id);
}

// No built-in fallback here. Identifiers repeat between sections, which is also why the lists are
// separate: 130 is both the popup menu and the string IDS_MESSAGE_NO_TRASH.
QString LanguageManager::GetMenuText(std::uint32_t id) const {
    return FindText(menuTexts_, id);
}

QString LanguageManager::GetDialogText(std::uint32_t id) const {
    return FindText(dialogTexts_, id);
}

bool LanguageManager::LoadLanguage(const QString& languageName) {
    if (languages_.isEmpty()) {
        return false;
    }
    encoding_ = GetEncoding(languageName);
    LocaleMatch match;
    // An unmatched name does not stop the load: the file is still read, with code page 0, and the
    // language numbers keep their previous values.
    const bool matched = MatchLocale(languageName, match);
    if (matched) {
        primaryLanguage_ = match.primaryLanguage;
        subLanguage_ = match.subLanguage;
    }
    const QString spelling = CatalogueSpelling(languageName);
    // The default covers a name outside the catalogue, such as the "english" fallback when no
    // English file was found; the path is then built as "english.ini".
    iniPath_ = folder_ + QLatin1String(kLanguageFolder) +
               languageFiles_.value(spelling, spelling + QLatin1String(kIniSuffix));
    bool tooLarge = false;
    const IniDocument document =
        IniDocument::Load(QFile::encodeName(iniPath_).toStdString(), encoding_,
                          matched ? match.codePage : 0, &tooLarge);
    if (tooLarge) {
        ShowMessage(QStringLiteral("%1 is larger than %2 MB and was not read; the windows keep "
                                   "their English texts.")
                        .arg(iniPath_)
                        .arg(kMaxLanguageFileBytes >> 20),
                    QStringLiteral("Error"));
    }
    const std::vector<ResourceNameEntry> rows = LanguageFileKeys();
    for (const ResourceNameEntry& row : rows) {
        const TextSection section = SectionOfKey(row.key);
        std::string text = document.ReadValue(SectionName(section), row.key, "");
        UnescapeText(text);
        // One entry is added per key even when the text is empty, so a second load without
        // clearing would leave the old entries in front, where FindText finds them first.
        TextEntry entry{row.id, QString::fromStdString(text)};
        switch (section) {
            case TextSection::Menu:
                menuTexts_.push_back(std::move(entry));
                break;
            case TextSection::Dialog:
                dialogTexts_.push_back(std::move(entry));
                break;
            case TextSection::String:
                stringTexts_.push_back(std::move(entry));
                break;
        }
    }
    // Built outside the condition so that the pointer stays valid during the call. Without a match
    // the tag is empty, and a null pointer is passed instead of this locale.
    const QLocale locale(match.localeTag);
    ApplyLanguageLocale(matched ? &locale : nullptr);
    // Qt's default locale is the language's, or the one before when the name matched none.
    ApplyQtTranslations(QLocale());
    LoadFont();
    return true;
}

LanguageEncoding LanguageManager::GetEncoding(const QString& languageName) {
    const QString folded = languageName.toLower();
    if (folded.contains(QLatin1String("_utf-8"))) {
        return kEncodingUtf8;
    }
    if (folded.contains(QLatin1String("_unicode"))) {
        return kEncodingUnicode;
    }
    return kEncodingAnsi;
}

// Folds the name and cuts the marker's length off its end, 6 characters for "_utf-8" and 8 for
// "_unicode": "German_UTF-8" is looked up as "german". English is answered before the table is
// asked.
bool LanguageManager::MatchLocale(const QString& languageName, LocaleMatch& match) const {
    QString folded = languageName.toLower();
    switch (GetEncoding(languageName)) {
        case kEncodingUtf8:
            folded.chop(6);
            break;
        case kEncodingUnicode:
            folded.chop(8);
            break;
        case kEncodingAnsi:
            break;
    }
    if (folded == QLatin1String(kEnglish)) {
        match = {QString::fromLatin1(kEnglish), 9, 1, 1252, QStringLiteral("en_US")};
        return true;
    }
    const LocaleEntry* row = FindLocale(folded.toStdString());
    if (row == nullptr) {
        ShowMessage(QStringLiteral("Your language file name may be not proper,\n please read the "
                                   "help file!"),
                    folded);
        return false;
    }
    // The low ten bits of the identifier are the primary language and the six above them the
    // sublanguage: 0x0407 gives 7 and 1.
    match = {QString::fromLatin1(row->abbreviation).toLower(),
             static_cast<int>(row->languageId & 0x3FF),
             static_cast<int>((row->languageId & 0xFFFF) >> 10), row->codePage,
             QString::fromLatin1(row->localeTag)};
    return true;
}

void LanguageManager::UseSettings(SettingsStore* settings) {
    settings_ = settings;
}

bool LanguageManager::LoadFont() {
    const StoredFont storedFont =
        settings_ != nullptr ? ReadStoredFont(*settings_, language_) : DefaultStoredFont();
    // Dropped before the check, so a failure leaves no font instead of the previous language's.
    font_.reset();
    // Fonts exist only in a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        ShowMessage(QStringLiteral("Failed to create font"), QStringLiteral("Error"));
        return false;
    }
    font_ = FontFromStoredFont(storedFont);
    return true;
}

// Writes to the settings and leaves font_ alone; SetFont does the reverse. A newly chosen font
// needs both to be returned by GetFont now and to come back at the next load.
bool LanguageManager::SaveFont(const QFont& font) {
    if (settings_ != nullptr)
        WriteStoredFont(*settings_, language_, StoredFontFromFont(font));
    return true;
}

std::optional<QFont> LanguageManager::GetFont() const {
    return font_;
}

void LanguageManager::SetFont(const QFont& font) {
    font_ = font;
}

int LanguageManager::GetPrimaryLanguage() const {
    return primaryLanguage_;
}

int LanguageManager::GetSubLanguage() const {
    return subLanguage_;
}

QString LanguageManager::GetIniPath() const {
    return iniPath_;
}

// Install it before Initialize, which can already report a problem. Reports can come in the middle
// of a load, when the text lists are still empty and look-ups give built-in strings. An empty
// handler brings back the log.
void LanguageManager::SetMessageHandler(MessageHandler handler) {
    messageHandler_ = std::move(handler);
}

void LanguageManager::ShowMessage(const QString& text, const QString& caption) const {
    // The language object shows no dialog itself: the window program installs the handler that
    // does. Without one the report still reaches the log.
    if (messageHandler_) {
        messageHandler_(text, caption);
    } else {
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
    }
}

// The exact spelling is tried first because names differing just in letter case can both be
// listed; otherwise the first match in byte order wins.
QString LanguageManager::CatalogueSpelling(const QString& languageName) const {
    if (languages_.contains(languageName)) {
        return languageName;
    }
    for (const QString& entry : languages_) {
        if (entry.compare(languageName, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return languageName;
}

}  // namespace tarvex
