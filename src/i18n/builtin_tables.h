// The tables compiled into the program: which keys a language file holds and whose text each
// one is, the locales a language name can name, and the built-in English message strings.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "i18n/access_texts.h"
#include "i18n/resource_name.h"
#include "i18n/segment_texts.h"

namespace tarvex {

// The message strings, named as their keys in a language file.
inline constexpr std::uint32_t IDS_LANGUAGE_IN_ENGLISH = 102;
inline constexpr std::uint32_t IDS_MESSAGE_ERROR = 105;
inline constexpr std::uint32_t IDS_MESSAGE_WARNING = 108;
inline constexpr std::uint32_t IDS_MESSAGE_BROWSE_CAPTION = 110;
inline constexpr std::uint32_t IDS_MESSAGE_OPEN_FILE = 112;
inline constexpr std::uint32_t IDS_MESSAGE_CONVERT = 113;
inline constexpr std::uint32_t IDS_MESSAGE_NOT_OPEN_FILE = 114;
inline constexpr std::uint32_t IDS_MESSAGE_NO_DURATION = 115;
inline constexpr std::uint32_t IDS_MESSAGE_FILE_EXIST = 118;
inline constexpr std::uint32_t IDS_MESSAGE_STOP_CONVERT = 121;
inline constexpr std::uint32_t IDS_MESSAGE_RESTART_PROGRAM = 122;
inline constexpr std::uint32_t IDS_MESSAGE_SAME_FILE = 123;
inline constexpr std::uint32_t IDS_MESSAGE_NOT_WAV_FILE = 124;
// The line after a conversion: %1 the length written, %2 the output path.
inline constexpr std::uint32_t IDS_MESSAGE_CONVERT_DONE = 125;
inline constexpr std::uint32_t IDS_MESSAGE_CONVERT_STOPPED = 126;
inline constexpr std::uint32_t IDS_MESSAGE_OPEN_FOLDER = 127;
// While a file is opened: the info line (%1 the file's name) and the mark after the title.
inline constexpr std::uint32_t IDS_MESSAGE_OPENING = 128;
inline constexpr std::uint32_t IDS_MESSAGE_OPENING_TITLE = 129;
// Added to the question before replacing a file that no trash can take.
inline constexpr std::uint32_t IDS_MESSAGE_NO_TRASH = 130;
// Added to the question before a batch replaces several files: %1 how many besides the one named.
inline constexpr std::uint32_t IDS_MESSAGE_MORE_FILES = 131;
// The line after a row of files: %1 files written of %2, %3 the folder; the file of a stop.
inline constexpr std::uint32_t IDS_MESSAGE_BATCH_DONE = 132;
inline constexpr std::uint32_t IDS_MESSAGE_BATCH_STOPPED = 133;
inline constexpr std::uint32_t IDS_MESSAGE_BATCH_IN_HAND = 134;
// The texts of the timeline under the slider.
inline constexpr std::uint32_t IDS_TIMELINE_START_FIELD = 150;
inline constexpr std::uint32_t IDS_TIMELINE_END_FIELD = 151;
inline constexpr std::uint32_t IDS_TIMELINE_PLAY_SELECTION = 152;
inline constexpr std::uint32_t IDS_TIMELINE_PLAY_AROUND_START = 153;
inline constexpr std::uint32_t IDS_TIMELINE_PLAY_AROUND_END = 154;
inline constexpr std::uint32_t IDS_TIMELINE_FIT = 155;
inline constexpr std::uint32_t IDS_TIMELINE_ZOOM_START = 156;
inline constexpr std::uint32_t IDS_TIMELINE_ZOOM_END = 157;
inline constexpr std::uint32_t IDS_TIMELINE_BAD_TIME = 158;
inline constexpr std::uint32_t IDS_TIMELINE_PAST_END = 159;
inline constexpr std::uint32_t IDS_TIMELINE_START_AFTER_END = 160;
inline constexpr std::uint32_t IDS_TIMELINE_NO_WAVEFORM = 161;

// The keys of a language file in the order they are read.
extern const std::array<ResourceNameEntry, 56> kResourceNames;
// The timeline's keys, read after those.
extern const std::array<ResourceNameEntry, 12> kTimelineTextNames;

// Every key of a language file in the order they are read: kResourceNames, kTimelineTextNames,
// kAccessTextNames, kSegmentTextNames.
std::vector<ResourceNameEntry> LanguageFileKeys();

// The popup-menu key of the Language submenu: menu 130 times 65536, popup ordinal 0.
inline constexpr std::uint32_t kLanguagePopupKey = 130u * 65536u;

enum class TextSection { Menu, Dialog, String };

// The section of a key: "IDS" STRING, "IDM" and "IDR" MENU, "IDD" and "IDC" DIALOG.
TextSection SectionOfKey(std::string_view key);

// The section's name as a language file spells it.
const char* SectionName(TextSection section);

struct LocaleEntry {
    std::uint32_t languageId;  // low 10 bits the primary language, next 6 the sublanguage
    std::uint32_t codePage;    // the locale's ANSI code page, 0 when it has none
    char name[64];
    char abbreviation[4];
    // The same locale as Qt and POSIX name it: language[_Script][_TERRITORY].
    const char* localeTag;
};

extern const std::array<LocaleEntry, 273> kLocales;

// The first row whose name or abbreviation equals `foldedName` (compared in lower case), or
// nullptr.
const LocaleEntry* FindLocale(std::string_view foldedName);

// The built-in English message string with this identifier, or nullptr when there is none.
const char* BuiltInString(std::uint32_t id);

}  // namespace tarvex
