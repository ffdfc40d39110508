/*
 * Carries the interface font between the settings, a StoredFont record and a QFont. ReadStoredFont
 * and then FontFromStoredFont lead from a settings section to a usable font; StoredFontFromFont
 * and then WriteStoredFont lead back. Reading and writing loop over the same key tables, so a
 * field is always stored under the name it is read by.
 */
#include "i18n/interface_font.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>
#include <climits>

#include "settings/settings_store.h"

namespace tarvex {

namespace {

// A negative height is the character height in pixels, here 11; a positive one is the height of
// the whole line. FontFromStoredFont treats the two differently.
constexpr int kDefaultHeight = -11;
constexpr int kDefaultWeight = 400;
constexpr int kDefaultCharSet = 1;  // the default character set: fonts are chosen by name
constexpr char kDefaultFaceName[] = "Microsoft Sans Serif";
constexpr qreal kDefaultDpi = 96;

QString CutFaceName(QString name) {
    if (name.size() > kMaxFaceNameLength) {
        // Lengths count UTF-16 units. If the last unit kept is the first half of a surrogate pair,
        // the cut moves one unit back so that no broken character remains.
        const bool splitsPair = name.at(kMaxFaceNameLength - 1).isHighSurrogate();
        name.truncate(splitsPair ? kMaxFaceNameLength - 1 : kMaxFaceNameLength);
    }
    return name;
}

// The settings keys of the stored font, with the value each takes when it is missing. The
// quality is never stored.
template <typename Field>
struct FontKey {
    const char* key;
    // A pointer to member lets one loop reach a different field of the record for each row.
    Field StoredFont::*field;
    int fallback;
};
constexpr FontKey<std::int32_t> kNumberKeys[] = {
    {"lfHeight", &StoredFont::height, kDefaultHeight},
    {"lfWidth", &StoredFont::width, 0},
    {"lfEscapement", &StoredFont::escapement, 0},
    {"lfOrientation", &StoredFont::orientation, 0},
    {"lfWeight", &StoredFont::weight, kDefaultWeight},
};
constexpr FontKey<std::uint8_t> kByteKeys[] = {
    {"lfItalic", &StoredFont::italic, 0},
    {"lfUnderline", &StoredFont::underline, 0},
    {"lfStrikeOut", &StoredFont::strikeOut, 0},
    {"lfCharSet", &StoredFont::charSet, kDefaultCharSet},
    {"lfOutPrecision", &StoredFont::outPrecision, 0},
    {"lfClipPrecision", &StoredFont::clipPrecision, 0},
    {"lfPitchAndFamily", &StoredFont::pitchAndFamily, 0},
};
constexpr char kFaceNameKey[] = "lfFaceName";

qreal LogicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInchY() : kDefaultDpi;
}

}  // namespace

StoredFont DefaultStoredFont() {
    StoredFont font;
    font.height = kDefaultHeight;
    font.weight = kDefaultWeight;
    font.charSet = kDefaultCharSet;
    font.faceName = QString::fromLatin1(kDefaultFaceName);
    return font;
}

StoredFont ReadStoredFont(const SettingsStore& store, const QString& section) {
    StoredFont font;
    for (const auto& [key, field, fallback] : kNumberKeys)
        font.*field = store.ReadInt(section, QString::fromLatin1(key), fallback);
    // A one-byte field keeps the low 8 bits of the stored number.
    for (const auto& [key, field, fallback] : kByteKeys)
        font.*field = static_cast<std::uint8_t>(
            store.ReadInt(section, QString::fromLatin1(key), fallback) & 0xFF);
    font.faceName = CutFaceName(store.ReadString(section, QString::fromLatin1(kFaceNameKey),
                                                 QString::fromLatin1(kDefaultFaceName)));
    // A damaged or hand-made record must not leave every text of the windows unreadable.
    if (font.height < -kMaxReadableFontHeight || font.height > kMaxReadableFontHeight) {
        // The whole record is dropped, not just its height. Heights exactly at the limit in either
        // direction are kept.
        return DefaultStoredFont();
    }
    return font;
}

void WriteStoredFont(SettingsStore& store, const QString& section, const StoredFont& font) {
    for (const auto& [key, field, fallback] : kNumberKeys)
        store.WriteInt(section, QString::fromLatin1(key), font.*field);
    for (const auto& [key, field, fallback] : kByteKeys)
        store.WriteInt(section, QString::fromLatin1(key), font.*field);
    store.WriteString(section, QString::fromLatin1(kFaceNameKey), CutFaceName(font.faceName));
}

QFont FontFromStoredFont(const StoredFont& storedFont) {
    QFont font;
    if (!storedFont.faceName.isEmpty()) {
        font.setFamily(storedFont.faceName);
    }
    // Weight 0 means unspecified and becomes 400; other values are clamped to QFont's range, so
    // 1200 becomes 1000.
    const int weight = storedFont.weight == 0 ? kDefaultWeight : storedFont.weight;
    font.setWeight(static_cast<QFont::Weight>(qBound(1, weight, 1000)));
    font.setItalic(storedFont.italic != 0);
    font.setUnderline(storedFont.underline != 0);
    font.setStrikeOut(storedFont.strikeOut != 0);
    if (storedFont.height < 0) {
        // -INT_MIN does not fit in an int.
        font.setPixelSize(storedFont.height == INT_MIN ? INT_MAX : -storedFont.height);
    } else if (storedFont.height > 0) {
        // A cell height includes the leading above the characters: scale the character
        // height so that the font's line height comes out as asked.
        font.setPixelSize(storedFont.height);
        // Measured at the trial size set just above, so that call must come first. With a height
        // of 20 and a measured line of 25, the result is 20 * 20 / 25 = 16 pixels.
        const qreal lineHeight = QFontMetricsF(font).height();
        if (lineHeight > 0) {
            const qreal scaled = qreal(storedFont.height) * storedFont.height / lineHeight;
            font.setPixelSize(qRound(qBound<qreal>(1, scaled, storedFont.height)));
        }
    }
    return font;
}

StoredFont StoredFontFromFont(const QFont& font) {
    StoredFont storedFont;
    // pixelSize() is -1 for a font set in points, which are then converted at 72 to the inch: 9
    // points at 96 dpi give -12. The negative sign makes FontFromStoredFont read the value back as
    // a character height.
    storedFont.height =
        font.pixelSize() > 0 ? -font.pixelSize() : -qRound(font.pointSizeF() * LogicalDpi() / 72);
    storedFont.weight = font.weight();
    storedFont.italic = font.italic() ? 1 : 0;
    storedFont.underline = font.underline() ? 1 : 0;
    storedFont.strikeOut = font.strikeOut() ? 1 : 0;
    storedFont.charSet = kDefaultCharSet;
    storedFont.faceName = CutFaceName(font.family());
    return storedFont;
}

}  // namespace tarvex
