// libFuzzer target: any bytes, read as a language file of any encoding, must give valid UTF-8
// values of at most 2047 bytes and must never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "i18n/language_file.h"

using namespace tarvex;

namespace {

constexpr const char* kSections[] = {"DIALOG", "MENU", "STRING", "dialog", "x"};
constexpr const char* kKeys[] = {"IDC_BUTTON_STOP", "IDM_ABOUT", "IDS_MESSAGE_ERROR", "idc_x", ""};
constexpr std::uint32_t kCodePages[] = {0,    874,  932,  936,  949,  950,  1250, 1251,
                                        1252, 1253, 1254, 1255, 1256, 1257, 1258};

bool IsValidUtf8(std::string_view s) {
    // Valid UTF-8 passes through the reader's UTF-8 decoding unchanged; the leading x keeps a
    // U+FEFF at the start from being taken for a byte order mark.
    const std::string marked = "x" + std::string(s);
    return DecodeLanguageText(marked, kEncodingUtf8, 0) == marked;
}

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the encoding marker and the code page.
    const auto encoding = static_cast<LanguageEncoding>(data[0] % 3);
    const std::uint32_t codePage = kCodePages[(data[0] / 3) % std::size(kCodePages)];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string text = DecodeLanguageText(bytes, encoding, codePage);
    Check(IsValidUtf8(text));
    const IniDocument document = IniDocument::Parse(text);
    for (const char* section : kSections) {
        for (const char* key : kKeys) {
            std::string value = document.ReadValue(section, key, "");
            Check(value.size() <= kMaxValueBytes);
            Check(IsValidUtf8(value));
            UnescapeText(value);
            Check(IsValidUtf8(value));
        }
    }
    return 0;
}
