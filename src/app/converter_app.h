// The application object: start-up and the settings store.
#pragma once

#include <QString>

#include "settings/settings_store.h"

namespace tarvex {

class ConverterApp {
  public:
    ConverterApp() = default;

    // Start-up: restores the interface language, shows the main window and runs the program
    // until that window is done. Returns what the process returns: 0, or 128 + the number of
    // the signal that ended it. Needs a QApplication. A `mediaFile` is opened once the window
    // shows, as Open Media File would.
    int Run(const QString& mediaFile = {});

    SettingsStore& Settings() { return settings_; }

  private:
    SettingsStore settings_;
};

extern ConverterApp g_app;

}  // namespace tarvex
