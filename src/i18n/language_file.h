// Reading language files: turning their bytes into UTF-8 text, looking values up (names in any
// ASCII letter case, the first occurrence wins, values cut to a fixed length), and replacing the
// escape sequences of a value. Plain C++ without Qt,
// so that the fuzz target can build it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvex {

// How the translator saved a language file, as told by a marker in its name.
enum LanguageEncoding {
    kEncodingAnsi = 0,     // no marker: the language's ANSI code page (or UTF-8)
    kEncodingUnicode = 1,  // "_unicode": UTF-16
    kEncodingUtf8 = 2,     // "_utf-8": UTF-8
};

// The longest value the reader returns, in bytes; a longer value is cut there.
inline constexpr std::size_t kMaxValueBytes = 2047;

// Language files above this size are not read. Real ones hold a few kilobytes; a file that no
// person writes (a gigabyte dropped into the folder) must not hold up the program.
inline constexpr std::size_t kMaxLanguageFileBytes = 1 << 20;

// Turns the bytes of a language file into UTF-8. A byte order mark decides first (UTF-16 LE,
// UTF-16 BE or UTF-8, the mark dropped). Without one:
// - kEncodingUnicode: UTF-16 in the byte order its zero bytes show (little-endian when they do
//   not tell); bytes without any zero byte are no UTF-16 and are read as kEncodingAnsi;
// - kEncodingAnsi, and kEncodingUtf8 alike: UTF-8 when the bytes are valid UTF-8, otherwise the
//   Windows code page `codePage` (Windows-1252 when it is 0).
// Bytes that cannot be decoded become U+FFFD, so the result is always valid UTF-8.
std::string DecodeLanguageText(std::string_view bytes, LanguageEncoding encoding,
                               std::uint32_t codePage);

// Replaces the escapes backslash-t, backslash-n and backslash-r (in this order) by a tab, a line
// feed and a carriage return. There is no escape for the backslash itself.
void UnescapeText(std::string& text);

// The values of an INI text. Section and key names match without regard to ASCII letter case;
// the first occurrence of a key in a section wins, also across repeated sections.
class IniDocument {
  public:
    static IniDocument Parse(std::string_view utf8Text);

    // Reads a file; a missing or unreadable file gives an empty document, and so does a file
    // larger than kMaxLanguageFileBytes, which also sets `*tooLarge` when it is given.
    static IniDocument Load(const std::string& path, LanguageEncoding encoding,
                            std::uint32_t codePage, bool* tooLarge = nullptr);

    // The value of the key, white space around it dropped, a pair of enclosing quotation marks
    // removed, and cut to kMaxValueBytes bytes (never inside a character); `defaultText` when the
    // key is missing.
    std::string ReadValue(std::string_view section, std::string_view key,
                          std::string_view defaultText) const;

  private:
    std::unordered_map<std::string, std::string> values_;  // "section\nkey", both folded
};

}  // namespace tarvex
