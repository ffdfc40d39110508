// The interface font of a language: its stored form (the fields of a Windows LOGFONT, one
// settings key each, in the section named after the language) and its mapping to and from QFont.
#pragma once

#include <QFont>
#include <QString>
#include <cstdint>

namespace tarvex {

class CSettingsStore;

inline constexpr int kMaxFaceNameLength = 31;  // the record's 32 bytes less the terminating NUL

struct LogFont {
    std::int32_t lfHeight = 0;  // < 0: character height in pixels; > 0: cell height
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;  // 400 normal, 700 bold
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;  // never stored
    std::uint8_t lfPitchAndFamily = 0;
    QString lfFaceName;  // at most kMaxFaceNameLength characters

    bool operator==(const LogFont&) const = default;
};

// The largest height, in pixels, that a stored font may have: 512 points, the most the font
// dialog offers, at 288 dots per inch. Far beyond it the font engine draws only boxes.
inline constexpr int kMaxReadableFontHeight = 2048;

// The font stored under `section`, each missing key taking its default (an 8-point regular
// "Microsoft Sans Serif": height -11, weight 400, character set 1). One-byte fields keep the low
// 8 bits of the stored number; a longer face name is cut to kMaxFaceNameLength characters. A
// stored height beyond kMaxReadableFontHeight either way gives the default font as a whole.
LogFont ReadLogFont(const CSettingsStore& store, const QString& section);

// Stores the twelve numbers and the face name under `section` (the quality is not stored).
void WriteLogFont(CSettingsStore& store, const QString& section, const LogFont& font);

// Needs a QGuiApplication.
QFont FontFromLogFont(const LogFont& logFont);
LogFont LogFontFromFont(const QFont& font);

}  // namespace tarvex
