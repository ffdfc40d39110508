// The application object: start-up, the settings store and the flag of the seek slider.
#pragma once

#include <QString>

#include "settings/settings_store.h"

namespace tarvex {

class CConverterApp {
  public:
    CConverterApp() = default;

    // Start-up: restores the interface language, shows the main window and runs the program
    // until that window is done; returns false then, which ends the program. Needs a
    // QApplication. A `mediaFile` is opened once the window shows, as Open Media File would.
    bool InitInstance(const QString& mediaFile = {});

    CSettingsStore& Settings() { return m_settings; }

    // 1 while the left mouse button is held down on the main window's seek slider.
    int m_bSliderHeld = 0;

  private:
    CSettingsStore m_settings;
};

extern CConverterApp theApp;

}  // namespace tarvex
