// Prints where the main window's controls lie in dialog units, as the program lays them out: a
// first line "dialog 0 0 WIDTH HEIGHT", then "NAME X Y WIDTH HEIGHT" for each control (named as in
// the template; the timeline under the slider is "timeline"). The end-to-end scripts find the
// controls on the screen with it (tests/support/dialog_units.py), so that none keeps a copy of
// the template.
#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>

#include "app/main_window.h"
#include "app/window_program.h"
#include "widgets/timeline_panel.h"
#include "dialogs/dialog_builder.h"

namespace {

void Print(const QString& name, const QRect& units) {
    std::printf("%s %d %d %d %d\n", qUtf8Printable(name), units.x(), units.y(), units.width(),
                units.height());
}

}  // namespace

int main(int argc, char** argv) {
    // The window reads the settings: those of a home of its own, never the user's.
    const QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QApplication application(argc, argv);
    tarvex::WindowProgram program;
    const tarvex::MainWindow& window = program.MakeWindow();
    Print(QStringLiteral("dialog"), *tarvex::ControlUnits(&window));
    for (const QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const std::optional<QRect> units = tarvex::ControlUnits(control);
        if (!units)
            continue;
        const bool timeline = qobject_cast<const tarvex::TimelinePanel*>(control) != nullptr;
        Print(timeline ? QStringLiteral("timeline") : control->objectName(), *units);
    }
    return 0;
}
