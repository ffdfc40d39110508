// The application object: start-up and the settings store.
#pragma once

#include <QString>

#include "settings/settings_store.h"

namespace tarvex {

class ConverterApp {
  public:
    ConverterApp() = default;

    // Start-up: restores the interface language, shows the main window and runs the program
    // until that window is done; returns false then, which ends the program. Needs a
    // QApplication. A `mediaFile` is opened once the window shows, as Open Media File would.
    bool Run(const QString& mediaFile = {});

    // What the process returns once Run has: 0, or 128 + the number of the signal that ended it.
    int ExitStatus() const { return exitStatus_; }

    SettingsStore& Settings() { return settings_; }

  private:
    SettingsStore settings_;
    int exitStatus_ = 0;
};

extern ConverterApp g_app;

}  // namespace tarvex
