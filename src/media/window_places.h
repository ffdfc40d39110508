// The windows' places kept from one run to the next, in the settings' "Option" section.
#pragma once

#include <QRect>

class QWidget;

namespace tarvex {

class SettingsStore;

// Moves the not yet shown main window to its remembered place when part of that lies on a
// screen's work area, inside that work area.
void RestoreMainWindowPlace(const SettingsStore& settings, QWidget* mainWindow);
void RememberMainWindowPlace(SettingsStore& settings, const QWidget* mainWindow);

// The preview's remembered frame corner and picture size; empty when none is stored.
QRect RememberedPreviewPlace(const SettingsStore& settings);
void RememberPreviewPlace(SettingsStore& settings, const QRect& place);

}  // namespace tarvex
