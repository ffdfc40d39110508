#include "i18n/language_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "i18n/builtin_tables.h"
#include "i18n/interface_font.h"
#include "i18n/system_locale.h"
#include "settings/settings_store.h"

namespace tarvex {

// Built before the application object (priority 1001) and destroyed after it.
CLanguageManager g_languageManager __attribute__((init_priority(1000)));

namespace {

constexpr char kEnglish[] = "english";
constexpr char kLanguageFolder[] = "/language/";
constexpr char kIniSuffix[] = ".ini";

QString FindText(const std::vector<TextEntry>& texts, std::uint32_t id) {
    const auto found = std::find_if(texts.begin(), texts.end(),
                                    [id](const TextEntry& entry) { return entry.nID == id; });
    return found == texts.end() ? QString() : found->strText;
}

QString TextOrBuiltIn(const std::vector<TextEntry>& texts, std::uint32_t id) {
    const QString text = FindText(texts, id);
    if (!text.isEmpty()) {
        return text;
    }
    const char* builtIn = BuiltInString(id);
    return builtIn != nullptr ? QString::fromUtf8(builtIn) : QString();
}

}  // namespace

CLanguageManager::CLanguageManager()
    : m_strLanguage(QString::fromLatin1(kEnglish)),
      m_nSubLanguage(1),
      m_nPrimaryLanguage(9),
      m_nEncoding(ENCODING_ANSI) {}

QString CLanguageManager::GetProgramFolder() const {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return ProgramFolderFor(QFile::decodeName(executable.c_str()));
}

QString CLanguageManager::ProgramFolderFor(const QString& executablePath) {
    const QString executableFolder = executablePath.left(executablePath.lastIndexOf(u'/'));
    const qsizetype slash = executableFolder.lastIndexOf(u'/');
    if (slash < 0) {
        return executableFolder;
    }
    const QString parentFolder = executableFolder.left(slash);
    QFile english(parentFolder + QLatin1String(kLanguageFolder) + QStringLiteral("English.ini"));
    return english.open(QIODevice::ReadOnly) ? parentFolder : executableFolder;
}

bool CLanguageManager::Initialize(const QString& programFolder, QString& languageName) {
    m_strFolder = programFolder;
    m_languages.clear();
    m_languageFiles.clear();
    ScanLanguages();
    if (m_languages.isEmpty()) {
        return false;
    }
    SelectLanguage(languageName);
    return true;
}

bool CLanguageManager::ScanLanguages() {
    const QDir folder(m_strFolder + QLatin1String(kLanguageFolder));
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        // A file named only ".ini" would give a language without a name.
        if (!entry.endsWith(QLatin1String(kIniSuffix), Qt::CaseInsensitive) || entry.size() <= 4) {
            continue;
        }
        // Name.ini and Name.INI are one language, read from Name.ini when both exist.
        const QString name = entry.chopped(4);
        const auto known = m_languageFiles.constFind(name);
        if (known == m_languageFiles.cend()) {
            m_languages.append(name);
            m_languageFiles.insert(name, entry);
        } else if (entry.endsWith(QLatin1String(kIniSuffix))) {
            m_languageFiles.insert(name, entry);
        }
    }
    std::sort(m_languages.begin(), m_languages.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return !m_languages.isEmpty();
}

bool CLanguageManager::SelectLanguage(QString& languageName) {
    m_menuTexts.clear();
    m_stringTexts.clear();
    m_dialogTexts.clear();
    m_strLanguage = QString::fromLatin1(kEnglish);
    for (const QString& entry : std::as_const(m_languages)) {
        if (entry.compare(languageName, Qt::CaseInsensitive) == 0) {
            m_strLanguage = languageName;
            break;
        }
    }
    if (languageName != m_strLanguage) {
        languageName = QString::fromLatin1(kEnglish);
    }
    LoadLanguage(languageName);
    return true;
}

int CLanguageManager::GetLanguageCount() const {
    return static_cast<int>(m_languages.size());
}

QString CLanguageManager::GetLanguageName(int index) const {
    return m_languages.value(index);
}

QString CLanguageManager::GetCurrentLanguage() const {
    return m_strLanguage;
}

QString CLanguageManager::GetString(std::uint32_t id) const {
    return TextOrBuiltIn(m_stringTexts, id);
}

QString CLanguageManager::GetDialogString(std::uint32_t id) const {
    return TextOrBuiltIn(m_dialogTexts, id);
}

QString CLanguageManager::GetMenuText(std::uint32_t id) const {
    return FindText(m_menuTexts, id);
}

QString CLanguageManager::GetDialogText(std::uint32_t id) const {
    return FindText(m_dialogTexts, id);
}

bool CLanguageManager::LoadLanguage(const QString& languageName) {
    if (m_languages.isEmpty()) {
        return false;
    }
    m_nEncoding = GetEncoding(languageName);
    LocaleMatch match;
    const bool matched = MatchLocale(languageName, match);
    if (matched) {
        m_nPrimaryLanguage = match.primaryLanguage;
        m_nSubLanguage = match.subLanguage;
    }
    const QString spelling = CatalogueSpelling(languageName);
    m_strIniPath = m_strFolder + QLatin1String(kLanguageFolder) +
                   m_languageFiles.value(spelling, spelling + QLatin1String(kIniSuffix));
    bool tooLarge = false;
    const IniDocument document =
        IniDocument::Load(QFile::encodeName(m_strIniPath).toStdString(), m_nEncoding,
                          matched ? match.codePage : 0, &tooLarge);
    if (tooLarge) {
        ShowMessage(QStringLiteral("%1 is larger than %2 MB and was not read; the windows keep "
                                   "their English texts.")
                        .arg(m_strIniPath)
                        .arg(kMaxLanguageFileBytes >> 20),
                    QStringLiteral("Error"));
    }
    for (const ResourceNameEntry& row : g_resourceNames) {
        const TextSection section = SectionOfKey(row.pszKey);
        std::string text = document.ReadValue(SectionName(section), row.pszKey, "");
        UnescapeText(text);
        TextEntry entry{row.nID, QString::fromStdString(text)};
        switch (section) {
            case TextSection::Menu:
                m_menuTexts.push_back(std::move(entry));
                break;
            case TextSection::Dialog:
                m_dialogTexts.push_back(std::move(entry));
                break;
            case TextSection::String:
                m_stringTexts.push_back(std::move(entry));
                break;
        }
    }
    const QLocale locale(match.localeTag);
    ApplyLanguageLocale(matched ? &locale : nullptr);
    // Qt's default locale is the language's, or the one before when the name matched none.
    ApplyQtTranslations(QLocale());
    LoadFont();
    return true;
}

LanguageEncoding CLanguageManager::GetEncoding(const QString& languageName) {
    const QString folded = languageName.toLower();
    if (folded.contains(QLatin1String("_utf-8"))) {
        return ENCODING_UTF8;
    }
    if (folded.contains(QLatin1String("_unicode"))) {
        return ENCODING_UNICODE;
    }
    return ENCODING_ANSI;
}

bool CLanguageManager::MatchLocale(const QString& languageName, LocaleMatch& match) const {
    QString folded = languageName.toLower();
    switch (GetEncoding(languageName)) {
        case ENCODING_UTF8:
            folded.chop(6);
            break;
        case ENCODING_UNICODE:
            folded.chop(8);
            break;
        case ENCODING_ANSI:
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
    match = {QString::fromLatin1(row->szAbbrev).toLower(), static_cast<int>(row->dwLangId & 0x3FF),
             static_cast<int>((row->dwLangId & 0xFFFF) >> 10), row->dwCodePage,
             QString::fromLatin1(row->pszLocaleTag)};
    return true;
}

bool CLanguageManager::LoadFont() {
    const LogFont logFont = ReadLogFont(CSettingsStore(), m_strLanguage);
    m_font.reset();
    // Fonts exist only in a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        ShowMessage(QStringLiteral("Failed to create font"), QStringLiteral("Error"));
        return false;
    }
    m_font = FontFromLogFont(logFont);
    return true;
}

bool CLanguageManager::SaveFont(const QFont& font) {
    CSettingsStore store;
    WriteLogFont(store, m_strLanguage, LogFontFromFont(font));
    return true;
}

std::optional<QFont> CLanguageManager::GetFont() const {
    return m_font;
}

void CLanguageManager::SetFont(const QFont& font) {
    m_font = font;
}

int CLanguageManager::GetPrimaryLanguage() const {
    return m_nPrimaryLanguage;
}

int CLanguageManager::GetSubLanguage() const {
    return m_nSubLanguage;
}

QString CLanguageManager::GetIniPath() const {
    return m_strIniPath;
}

void CLanguageManager::SetMessageHandler(MessageHandler handler) {
    m_messageHandler = std::move(handler);
}

void CLanguageManager::ShowMessage(const QString& text, const QString& caption) const {
    // The language object shows no dialog itself: the window program installs the handler that
    // does. Without one the report still reaches the log.
    if (m_messageHandler) {
        m_messageHandler(text, caption);
    } else {
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
    }
}

QString CLanguageManager::CatalogueSpelling(const QString& languageName) const {
    if (m_languages.contains(languageName)) {
        return languageName;
    }
    for (const QString& entry : m_languages) {
        if (entry.compare(languageName, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return languageName;
}

}  // namespace tarvex
