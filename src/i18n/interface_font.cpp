#include "i18n/interface_font.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>
#include <climits>

#include "settings/settings_store.h"

namespace tarvex {

namespace {

constexpr int kDefaultHeight = -11;
constexpr int kDefaultWeight = 400;
constexpr int kDefaultCharSet = 1;  // the default character set: fonts are chosen by name
constexpr char kDefaultFaceName[] = "Microsoft Sans Serif";
constexpr qreal kDefaultDpi = 96;

QString CutFaceName(QString name) {
    if (name.size() > kMaxFaceNameLength) {
        const bool splitsPair = name.at(kMaxFaceNameLength - 1).isHighSurrogate();
        name.truncate(splitsPair ? kMaxFaceNameLength - 1 : kMaxFaceNameLength);
    }
    return name;
}

LogFont DefaultLogFont() {
    LogFont font;
    font.lfHeight = kDefaultHeight;
    font.lfWeight = kDefaultWeight;
    font.lfCharSet = kDefaultCharSet;
    font.lfFaceName = QString::fromLatin1(kDefaultFaceName);
    return font;
}

qreal LogicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInchY() : kDefaultDpi;
}

}  // namespace

LogFont ReadLogFont(const CSettingsStore& store, const QString& section) {
    const auto number = [&](const char* key, int defaultValue) {
        return store.GetProfileInt(section, QString::fromLatin1(key), defaultValue);
    };
    const auto byte = [&](const char* key, int defaultValue) {
        return static_cast<std::uint8_t>(number(key, defaultValue) & 0xFF);
    };
    LogFont font;
    font.lfHeight = number("lfHeight", kDefaultHeight);
    font.lfWidth = number("lfWidth", 0);
    font.lfEscapement = number("lfEscapement", 0);
    font.lfOrientation = number("lfOrientation", 0);
    font.lfWeight = number("lfWeight", kDefaultWeight);
    font.lfItalic = byte("lfItalic", 0);
    font.lfUnderline = byte("lfUnderline", 0);
    font.lfStrikeOut = byte("lfStrikeOut", 0);
    font.lfCharSet = byte("lfCharSet", kDefaultCharSet);
    font.lfOutPrecision = byte("lfOutPrecision", 0);
    font.lfClipPrecision = byte("lfClipPrecision", 0);
    font.lfPitchAndFamily = byte("lfPitchAndFamily", 0);
    font.lfFaceName = CutFaceName(store.GetProfileString(section, QStringLiteral("lfFaceName"),
                                                         QString::fromLatin1(kDefaultFaceName)));
    // A damaged or hand-made record must not leave every text of the windows unreadable.
    if (font.lfHeight < -kMaxReadableFontHeight || font.lfHeight > kMaxReadableFontHeight) {
        return DefaultLogFont();
    }
    return font;
}

void WriteLogFont(CSettingsStore& store, const QString& section, const LogFont& font) {
    const auto write = [&](const char* key, int value) {
        store.WriteProfileInt(section, QString::fromLatin1(key), value);
    };
    write("lfHeight", font.lfHeight);
    write("lfWidth", font.lfWidth);
    write("lfEscapement", font.lfEscapement);
    write("lfOrientation", font.lfOrientation);
    write("lfWeight", font.lfWeight);
    write("lfItalic", font.lfItalic);
    write("lfUnderline", font.lfUnderline);
    write("lfStrikeOut", font.lfStrikeOut);
    write("lfCharSet", font.lfCharSet);
    write("lfOutPrecision", font.lfOutPrecision);
    write("lfClipPrecision", font.lfClipPrecision);
    write("lfPitchAndFamily", font.lfPitchAndFamily);
    store.WriteProfileString(section, QStringLiteral("lfFaceName"), CutFaceName(font.lfFaceName));
}

QFont FontFromLogFont(const LogFont& logFont) {
    QFont font;
    if (!logFont.lfFaceName.isEmpty()) {
        font.setFamily(logFont.lfFaceName);
    }
    const int weight = logFont.lfWeight == 0 ? kDefaultWeight : logFont.lfWeight;
    font.setWeight(static_cast<QFont::Weight>(qBound(1, weight, 1000)));
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    if (logFont.lfHeight < 0) {
        // -INT_MIN does not fit in an int.
        font.setPixelSize(logFont.lfHeight == INT_MIN ? INT_MAX : -logFont.lfHeight);
    } else if (logFont.lfHeight > 0) {
        // A cell height includes the leading above the characters: scale the character
        // height so that the font's line height comes out as asked.
        font.setPixelSize(logFont.lfHeight);
        const qreal lineHeight = QFontMetricsF(font).height();
        if (lineHeight > 0) {
            const qreal scaled = qreal(logFont.lfHeight) * logFont.lfHeight / lineHeight;
            font.setPixelSize(qRound(qBound<qreal>(1, scaled, logFont.lfHeight)));
        }
    }
    return font;
}

LogFont LogFontFromFont(const QFont& font) {
    LogFont logFont;
    logFont.lfHeight =
        font.pixelSize() > 0 ? -font.pixelSize() : -qRound(font.pointSizeF() * LogicalDpi() / 72);
    logFont.lfWeight = font.weight();
    logFont.lfItalic = font.italic() ? 1 : 0;
    logFont.lfUnderline = font.underline() ? 1 : 0;
    logFont.lfStrikeOut = font.strikeOut() ? 1 : 0;
    logFont.lfCharSet = kDefaultCharSet;
    logFont.lfFaceName = CutFaceName(font.family());
    return logFont;
}

}  // namespace tarvex
