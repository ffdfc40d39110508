// Letter case folded for ASCII only, the way language files and the locale table compare names:
// the C library's tolower follows the current locale, and other letters never match across case.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace tarvex {

constexpr char FoldAsciiCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string FoldAsciiCase(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return FoldAsciiCase(c); });
    return folded;
}

// Whether `text` folds to `folded`.
inline bool EqualsFoldedAscii(std::string_view folded, std::string_view text) {
    return std::equal(folded.begin(), folded.end(), text.begin(), text.end(),
                      [](char f, char c) { return f == FoldAsciiCase(c); });
}

}  // namespace tarvex
