// Runs the window tests inside a QApplication, with the home folder and the settings moved into
// a temporary folder so that the user's own configuration is never touched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qunsetenv("XDG_MUSIC_DIR");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
