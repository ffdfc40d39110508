// The Output format submenu of the main window's menu: its items stand for the choices of depth,
// rate and channels, each group with one checked item, and the switch of the marks inside the
// file; the choice is kept per user.
#pragma once

#include <QString>
#include <optional>

#include "convert/pcm_format.h"

class QAction;
class QMenu;

namespace tarvex {

class LanguageManager;

class SettingsStore;

// The stored choice; a missing or unknown value counts as "as the source".
OutputFormat ReadOutputFormat(const SettingsStore& settings);
void StoreOutputFormat(SettingsStore& settings, const OutputFormat& format);

// Checks the item of each group that `format` chooses.
void MarkOutputFormatItems(QMenu* menu, const OutputFormat& format);

// The choice after the command `id` (the marks' item switches them on or off); nothing when `id`
// is not an item of the submenu.
std::optional<OutputFormat> ApplyOutputFormatCommand(int id, OutputFormat format);

// The choices of `format` that differ from the source's, in the current language's words of the
// menu ("24-bit, 48000 Hz, Mono"); empty when the file keeps the source's format.
QString DescribeChosenFormat(const OutputFormat& format, const LanguageManager& language);

// The item of `menu` or its submenus whose command is `id`; null when there is none.
QAction* FindMenuItem(QMenu* menu, int id);

}  // namespace tarvex
