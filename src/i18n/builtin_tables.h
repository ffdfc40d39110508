// The tables compiled into the program: the windows' texts with the keys a language file holds
// for them (i18n/resource_table.h), and the locales a language name can name.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "i18n/resource_table.h"

namespace tarvex {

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

}  // namespace tarvex
