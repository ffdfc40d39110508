// The interface font of a language: its stored form (fourteen fields, one settings key each, in
// the section named after the language, the keys named "lfHeight", "lfWeight", "lfFaceName" and
// so on) and its mapping to and from QFont.
#pragma once

#include <QFont>
#include <QString>
#include <cstdint>

namespace tarvex {

class SettingsStore;

inline constexpr int kMaxFaceNameLength = 31;  // the record's 32 bytes less the terminating NUL

struct StoredFont {
    std::int32_t height = 0;  // < 0: character height in pixels; > 0: cell height
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 0;  // 400 normal, 700 bold
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;  // never stored
    std::uint8_t pitchAndFamily = 0;
    QString faceName;  // at most kMaxFaceNameLength characters

    bool operator==(const StoredFont&) const = default;
};

// The largest height, in pixels, that a stored font may have: 512 points, the most the font
// dialog offers, at 288 dots per inch. Far beyond it the font engine draws only boxes.
inline constexpr int kMaxReadableFontHeight = 2048;

// The font of a language that has none stored: an 8-point regular "Microsoft Sans Serif".
StoredFont DefaultStoredFont();

// The font stored under `section`, each missing key taking its default (an 8-point regular
// "Microsoft Sans Serif": height -11, weight 400, character set 1). One-byte fields keep the low
// 8 bits of the stored number; a longer face name is cut to kMaxFaceNameLength characters. A
// stored height beyond kMaxReadableFontHeight either way gives the default font as a whole.
StoredFont ReadStoredFont(const SettingsStore& store, const QString& section);

// Stores the twelve numbers and the face name under `section` (the quality is not stored).
void WriteStoredFont(SettingsStore& store, const QString& section, const StoredFont& font);

// Needs a QGuiApplication.
QFont FontFromStoredFont(const StoredFont& storedFont);
StoredFont StoredFontFromFont(const QFont& font);

}  // namespace tarvex
