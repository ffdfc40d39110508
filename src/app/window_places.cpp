/*
 * Keeps window places as single integers in the settings, one key per coordinate. Each read falls
 * back to a sentinel, so zero and negative positions stay usable, as they occur with several
 * screens. The main window stores just its corner and takes its size from the widget, while the
 * preview stores all four values.
 */
#include "app/window_places.h"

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

int Read(const SettingsStore& settings, const char* key) {
    return settings.ReadInt(kOptionSection, key, kUnset);
}

}  // namespace

void RestoreMainWindowPlace(const SettingsStore& settings, QWidget* mainWindow) {
    const int x = Read(settings, kMainWindowXKey);
    const int y = Read(settings, kMainWindowYKey);
    if (x == kUnset || y == kUnset)
        return;
    // Joins the stored corner with the widget's present size, so that size must be set before this
    // call.
    const QRect remembered(QPoint(x, y), mainWindow->size());
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect work = screen->availableGeometry();
        // The first screen in Qt's list that the rectangle touches wins, even when more of it lies
        // on another.
        if (IsOnAnyArea(remembered, {work})) {
            mainWindow->move(MoveIntoArea(remembered, work).topLeft());
            return;
        }
    }
}

void RememberMainWindowPlace(SettingsStore& settings, const QWidget* mainWindow) {
    // The frame's corner, because move() places a top-level window by its frame; the inner corner
    // would shift the window at each restart.
    const QPoint corner = mainWindow->frameGeometry().topLeft();
    settings.WriteInt(kOptionSection, kMainWindowXKey, corner.x());
    settings.WriteInt(kOptionSection, kMainWindowYKey, corner.y());
}

QRect RememberedPreviewPlace(const SettingsStore& settings) {
    const int x = Read(settings, kPreviewXKey);
    const int y = Read(settings, kPreviewYKey);
    const int width = Read(settings, kPreviewWidthKey);
    const int height = Read(settings, kPreviewHeightKey);
    // The sentinel is negative, so the test for sizes also catches a missing width or height.
    if (x == kUnset || y == kUnset || width <= 0 || height <= 0)
        return {};
    return {x, y, width, height};
}

void RememberPreviewPlace(SettingsStore& settings, const QRect& place) {
    // An empty place leaves the values stored earlier as they are.
    if (place.isEmpty())
        return;
    settings.WriteInt(kOptionSection, kPreviewXKey, place.x());
    settings.WriteInt(kOptionSection, kPreviewYKey, place.y());
    settings.WriteInt(kOptionSection, kPreviewWidthKey, place.width());
    settings.WriteInt(kOptionSection, kPreviewHeightKey, place.height());
}

}  // namespace tarvex
