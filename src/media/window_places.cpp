#include "media/window_places.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <limits>

#include "preview/preview_placement.h"
#include "settings/settings_store.h"

namespace tarvex {
namespace {

// Stands for "not stored": no screen reaches that far.
constexpr int kUnset = std::numeric_limits<int>::min();

// No desktop of screens reaches this far from its origin; a place beyond it is a hand-edited or
// damaged value, and a rectangle there would overflow the coordinates.
constexpr int kFarthestPlace = 1 << 20;

// The smallest picture a preview is remembered with: a smaller one (a size of 1) is no place a
// user left it at, and would keep the video a dot for ever.
constexpr int kSmallestPreview = 64;

// A stored coordinate, or kUnset when it is missing or beyond any screen.
int Read(const SettingsStore& settings, const char* key) {
    const int value = settings.ReadInt(kOptionSection, key, kUnset);
    return value < -kFarthestPlace || value > kFarthestPlace ? kUnset : value;
}

}  // namespace

void RestoreMainWindowPlace(const SettingsStore& settings, QWidget* mainWindow) {
    const int x = Read(settings, kMainWindowXKey);
    const int y = Read(settings, kMainWindowYKey);
    if (x == kUnset || y == kUnset)
        return;
    const QRect remembered(QPoint(x, y), mainWindow->size());
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect work = screen->availableGeometry();
        if (IsOnAnyArea(remembered, {work})) {
            mainWindow->move(MoveIntoArea(remembered, work).topLeft());
            return;
        }
    }
}

void RememberMainWindowPlace(SettingsStore& settings, const QWidget* mainWindow) {
    const QPoint corner = mainWindow->frameGeometry().topLeft();
    settings.WriteInt(kOptionSection, kMainWindowXKey, corner.x());
    settings.WriteInt(kOptionSection, kMainWindowYKey, corner.y());
}

QRect RememberedPreviewPlace(const SettingsStore& settings) {
    const int x = Read(settings, kPreviewXKey);
    const int y = Read(settings, kPreviewYKey);
    const int width = Read(settings, kPreviewWidthKey);
    const int height = Read(settings, kPreviewHeightKey);
    if (x == kUnset || y == kUnset || width < kSmallestPreview || height < kSmallestPreview)
        return {};
    return {x, y, width, height};
}

void RememberPreviewPlace(SettingsStore& settings, const QRect& place) {
    if (place.isEmpty())
        return;
    settings.WriteInt(kOptionSection, kPreviewXKey, place.x());
    settings.WriteInt(kOptionSection, kPreviewYKey, place.y());
    settings.WriteInt(kOptionSection, kPreviewWidthKey, place.width());
    settings.WriteInt(kOptionSection, kPreviewHeightKey, place.height());
}

}  // namespace tarvex
