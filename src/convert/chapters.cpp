#include "convert/chapters.h"

#include <algorithm>
#include <cstring>

namespace tarvex {
namespace {

// The longest file name Linux file systems take (NAME_MAX).
constexpr std::size_t kMaxFileNameBytes = 255;
constexpr char kExtension[] = ".wav";

bool IsRefusedCharacter(unsigned char c) {
    // Windows, FAT and exFAT refuse these; the files often end up on such drives.
    return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

}  // namespace

std::vector<Chapter> ChaptersWithin(const std::vector<Chapter>& chapters, MediaTime start,
                                    MediaTime end) {
    std::vector<Chapter> within;
    for (const Chapter& chapter : chapters) {
        const MediaTime from = std::max(chapter.start, start);
        const MediaTime to = std::min(chapter.end, end);
        if (from < to)
            within.push_back({from, to, chapter.title});
    }
    return within;
}

std::string SafeFileTitle(const std::string& title, std::size_t maxBytes) {
    std::string safe;
    for (const char c : title)
        safe += IsRefusedCharacter(static_cast<unsigned char>(c)) ? '_' : c;
    // Cut before a UTF-8 continuation byte never splits a character.
    if (safe.size() > maxBytes) {
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(safe[cut]) & 0xC0) == 0x80)
            --cut;
        safe.resize(cut);
    }
    // A leading dot hides the file; trailing dots and blanks vanish on Windows.
    const auto first = safe.find_first_not_of(". ");
    if (first == std::string::npos)
        return {};
    const auto last = safe.find_last_not_of(". ");
    return safe.substr(first, last - first + 1);
}

std::vector<std::string> ChapterFileNames(const std::vector<Chapter>& chapters) {
    const std::size_t digits = std::max<std::size_t>(2, std::to_string(chapters.size()).size());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        std::string number = std::to_string(i + 1);
        number.insert(0, digits - number.size(), '0');
        const std::string prefix = number + " - ";
        std::string title = SafeFileTitle(
            chapters[i].title, kMaxFileNameBytes - prefix.size() - std::strlen(kExtension));
        if (title.empty())
            title = "Chapter " + std::to_string(i + 1);
        names.push_back(prefix + title + kExtension);
    }
    return names;
}

}  // namespace tarvex
