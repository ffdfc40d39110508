#include "i18n/language_file.h"

#include <iconv.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "i18n/ascii_case.h"

namespace tarvex {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    char32_t minimum = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, c = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return c < minimum || c > 0x10FFFF || surrogate ? 0 : length;
}

bool IsValidUtf8(std::string_view s) {
    while (!s.empty()) {
        const std::size_t length = Utf8SequenceLength(s);
        if (length == 0) {
            return false;
        }
        s.remove_prefix(length);
    }
    return true;
}

std::string SanitizeUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        const std::size_t length = Utf8SequenceLength(s);
        if (length == 0) {
            out += kReplacement;
            s.remove_prefix(1);
        } else {
            out.append(s.substr(0, length));
            s.remove_prefix(length);
        }
    }
    return out;
}

std::string DecodeUtf16(std::string_view s, bool bigEndian) {
    std::string out;
    out.reserve(s.size());
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto first = static_cast<unsigned char>(s[i]);
        const auto second = static_cast<unsigned char>(s[i + 1]);
        return bigEndian ? static_cast<char16_t>(first << 8 | second)
                         : static_cast<char16_t>(second << 8 | first);
    };
    std::size_t i = 0;
    for (; i + 1 < s.size(); i += 2) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < s.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            out += kReplacement;
        } else {
            AppendCodePoint(out, u);
        }
    }
    if (i < s.size()) {
        out += kReplacement;  // a dangling odd byte
    }
    return out;
}

std::string DecodeCodePage(std::string_view s, std::uint32_t codePage) {
    const std::string name = "CP" + std::to_string(codePage == 0 ? 1252 : codePage);
    const iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return SanitizeUtf8(s);  // no converter on this system: keep what is readable
    }
    std::string out;
    std::vector<char> buffer(4096);
    char* in = const_cast<char*>(s.data());
    std::size_t inLeft = s.size();
    while (inLeft > 0) {
        char* next = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = iconv(converter, &in, &inLeft, &next, &outLeft);
        out.append(buffer.data(), next);
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) {
            continue;
        }
        out += kReplacement;  // an undefined byte, or a sequence cut off at the end
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    return out;
}

// Text that is not marked as anything in particular: UTF-8 when it is valid UTF-8, otherwise the
// language's code page.
std::string DecodeUtf8OrCodePage(std::string_view s, std::uint32_t codePage) {
    return IsValidUtf8(s) ? std::string(s) : DecodeCodePage(s, codePage);
}

// A "_unicode" file without a byte order mark. Every language file has its section and key
// names in ASCII, which UTF-16 writes with a zero byte: after the character in little-endian
// order, before it in big-endian order. A file without any zero byte is no UTF-16: it was saved
// as UTF-8 or in the code page under the wrong name, and is read as an unmarked file.
std::string DecodeUnmarkedUnicode(std::string_view s, std::uint32_t codePage) {
    std::size_t zerosAtEven = 0;
    std::size_t zerosAtOdd = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\0') {
            ++(i % 2 == 0 ? zerosAtEven : zerosAtOdd);
        }
    }
    if (zerosAtEven + zerosAtOdd == 0) {
        return DecodeUtf8OrCodePage(s, codePage);
    }
    return DecodeUtf16(s, zerosAtEven > zerosAtOdd);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string MapKey(std::string_view section, std::string_view key) {
    // Neither name can hold a line feed, since lines end there.
    return FoldAsciiCase(section) + '\n' + FoldAsciiCase(key);
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

void ReplaceEscape(std::string& text, char letter, char replacement) {
    // One pass from the left finds the same places as searching again from the start after
    // each replacement: a replacement never forms a new backslash-letter pair.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == letter) {
            out += replacement;
            ++i;
        } else {
            out += text[i];
        }
    }
    text = std::move(out);
}

}  // namespace

std::string DecodeLanguageText(std::string_view bytes, LanguageEncoding encoding,
                               std::uint32_t codePage) {
    if (StartsWith(bytes, "\xFF\xFE")) {
        return DecodeUtf16(bytes.substr(2), false);
    }
    if (StartsWith(bytes, "\xFE\xFF")) {
        return DecodeUtf16(bytes.substr(2), true);
    }
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        return SanitizeUtf8(bytes.substr(3));
    }
    switch (encoding) {
        case kEncodingUnicode:
            return DecodeUnmarkedUnicode(bytes, codePage);
        case kEncodingUtf8:
            // A "_utf-8" file that is no UTF-8 was saved in the code page: read as unmarked.
        case kEncodingAnsi:
            break;
    }
    return DecodeUtf8OrCodePage(bytes, codePage);
}

void UnescapeText(std::string& text) {
    ReplaceEscape(text, 't', '\t');
    ReplaceEscape(text, 'n', '\n');
    ReplaceEscape(text, 'r', '\r');
}

IniDocument IniDocument::Parse(std::string_view utf8Text) {
    IniDocument document;
    std::string section;
    bool inSection = false;
    while (!utf8Text.empty()) {
        const std::size_t end = utf8Text.find_first_of("\r\n");
        const std::string_view line = Trim(utf8Text.substr(0, end));
        utf8Text.remove_prefix(end == std::string_view::npos ? utf8Text.size() : end + 1);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            const std::string_view name = line.substr(1, line.find(']') - 1);
            section = std::string(Trim(name));
            inSection = true;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) {
            continue;
        }
        std::string_view value = Unquote(Trim(line.substr(equals + 1)));
        value = value.substr(0, value.find('\0'));  // values are C strings
        document.values_.emplace(MapKey(section, Trim(line.substr(0, equals))), value);
    }
    return document;
}

IniDocument IniDocument::Load(const std::string& path, LanguageEncoding encoding,
                              std::uint32_t codePage, bool* tooLarge) {
    if (tooLarge != nullptr) {
        *tooLarge = false;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};  // missing, a folder, or a device that could block
    }
    // One byte more than the limit tells a file above it, whatever its size said before reading.
    std::ifstream file(path, std::ios::binary);
    std::string bytes(kMaxLanguageFileBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (file.bad()) {
        return {};
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kMaxLanguageFileBytes) {
        if (tooLarge != nullptr) {
            *tooLarge = true;
        }
        return {};
    }
    return Parse(DecodeLanguageText(bytes, encoding, codePage));
}

std::string IniDocument::ReadValue(std::string_view section, std::string_view key,
                                   std::string_view defaultText) const {
    const auto found = values_.find(MapKey(section, key));
    std::string value(found == values_.end() ? defaultText : std::string_view(found->second));
    if (value.size() > kMaxValueBytes) {
        std::size_t cut = kMaxValueBytes;
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
            --cut;  // never keep half a character
        }
        value.resize(cut);
    }
    return value;
}

}  // namespace tarvex
