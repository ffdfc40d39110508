/*
 * Answers questions about the resource table by walking its rows in order. A key's first three
 * letters choose its section, which LoadLanguage uses to read each keyed row from the file; rows
 * without a key serve as built-in texts. Look-ups return the first matching row's English text, or
 * null.
 */
#include "i18n/resource_table.h"

#include <iterator>

namespace tarvex {

TextSection SectionOfKey(std::string_view key) {
    const std::string_view prefix = key.substr(0, 3);
    if (prefix == "IDS") {
        return TextSection::String;
    }
    if (prefix == "IDM" || prefix == "IDR") {
        return TextSection::Menu;
    }
    // Any other prefix, even a key shorter than three letters, counts as a dialog key.
    return TextSection::Dialog;
}

const char* SectionName(TextSection section) {
    switch (section) {
        case TextSection::Menu:
            return "MENU";
        case TextSection::String:
            return "STRING";
        case TextSection::Dialog:
            break;
    }
    return "DIALOG";
}

std::vector<ResourceNameEntry> LanguageFileKeys() {
    std::vector<ResourceNameEntry> rows;
    std::copy_if(kResourceTable.begin(), kResourceTable.end(), std::back_inserter(rows),
                 [](const ResourceNameEntry& row) { return row.key != nullptr; });
    return rows;
}

const char* TemplateText(TextSection section, std::uint32_t id) {
    for (const ResourceNameEntry& row : kResourceTable) {
        // The null test must precede SectionOfKey, since a string_view cannot be made from a null
        // pointer.
        if (row.use == TextUse::Caption && row.id == id && row.key != nullptr &&
            SectionOfKey(row.key) == section)
            return row.english;
    }
    return nullptr;
}

const char* BuiltInString(std::uint32_t id) {
    for (const ResourceNameEntry& row : kResourceTable) {
        if (row.use == TextUse::Message && row.id == id)
            return row.english;
    }
    return nullptr;
}

}  // namespace tarvex
