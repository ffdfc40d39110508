// The window program as one object, built in main(): it owns the settings, the open file's
// model and the conversion, makes the main window over them and runs the start-up. Tests build
// it the same way, so the windows they drive are wired as the program's.
#pragma once

#include "preview/dropped_file.h"

#include <QString>
#include <memory>

#include "app/conversion_controller.h"
#include "app/preview_host.h"
#include "i18n/language_manager.h"
#include "media/media_session.h"
#include "settings/settings_store.h"

namespace tarvex {

class MainWindow;

// Caps glibc's per-thread allocator arenas. Each thread that allocates while others do gets an
// arena of its own, and an arena keeps the memory it once held: over a day of probes, waveforms
// and conversions, each on a short-lived thread, the resident size grows by hundreds of
// megabytes that are free but never returned. Called first thing in main().
void LimitAllocatorArenas();

class WindowProgram {
  public:
    WindowProgram();
    // The main window goes first, then the preview, the open file, and the conversion, which
    // finishes a file still being written.
    ~WindowProgram();
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    // Start-up: restores the interface language, shows the main window and runs the program
    // until that window is done. Returns what the process returns: 0, or 128 + the number of
    // the signal that ended it. Needs a QApplication. A `mediaFile` is opened once the window
    // shows, as Open Media File would (or its name is said to be one the window cannot open).
    int Run(const LocalFileName& mediaFile = {});

    // Loads the interface language stored in the settings, from the program's folder; without
    // any language file the windows keep their built-in English texts. The first step of Run.
    void RestoreLanguage();

    // The main window over this program's parts, made once, in the language loaded by then.
    MainWindow& MakeWindow();

    SettingsStore& Settings() { return settings_; }
    // The interface language and its texts, which every window of the program shows.
    LanguageManager& Language() { return language_; }
    MediaSession& Media() { return media_; }
    ConversionController& Conversion() { return conversion_; }

  private:
    SettingsStore settings_;
    // Reads and stores the languages' fonts in `settings_`, which outlives it.
    LanguageManager language_;
    ConversionController conversion_;
    MediaSession media_{settings_};
    // Goes before the model, releasing the player it hosts the video of.
    PreviewHost preview_{media_, settings_};
    std::unique_ptr<MainWindow> window_;
};

}  // namespace tarvex
