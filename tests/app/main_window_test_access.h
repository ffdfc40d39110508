// The main window's command handlers for tests that drive a control a state leaves disabled.
#pragma once

#include "app/main_window.h"

namespace tarvex {

struct MainWindowTestAccess {
    static void Convert(MainWindow& window) { window.OnConvert(); }
    static void Browse(MainWindow& window) { window.OnBrowse(); }
    static void OpenMediaFile(MainWindow& window) { window.OnOpenMediaFile(); }
    static void CloseMedia(MainWindow& window) { window.OnCloseMedia(); }
    static void LanguageCommand(MainWindow& window, int id) { window.OnLanguageCommand(id); }
};

}  // namespace tarvex
