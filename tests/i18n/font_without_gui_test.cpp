// Without a GUI application no font can be made: loading a language says so and goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "i18n/language_manager.h"
#include "dialogs/dialog_templates.h"

namespace tarvex {

namespace {

using tarvex::IDC_BUTTON_STOP_CAPTION;

TEST(FontWithoutGuiTest, LoadingTellsTheFailureAndKeepsTheTexts) {
    QTemporaryDir root;
    // Must come before the manager is made, since setPath does not affect QSettings objects that
    // already exist. It keeps the user's own settings out of the test.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.filePath("config"));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("language")));
    QFile file(root.filePath(QStringLiteral("language/German.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[DIALOG]\nIDC_BUTTON_STOP=Anhalten\n");
    file.close();

    // Qt keeps references to argc and argv, so both must outlive the application object.
    // QCoreApplication, unlike QGuiApplication, brings no font support.
    int argc = 1;
    char name[] = "font_without_gui";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    LanguageManager manager;
    QStringList messages;
    manager.SetMessageHandler([&messages](const QString& text, const QString& caption) {
        messages << caption + "|" + text;
    });
    QString german = QStringLiteral("German");
    // A failed font does not make Initialize fail: it returns true, reports once and still loads
    // the texts.
    EXPECT_TRUE(manager.Initialize(root.path(), german));
    EXPECT_EQ(messages, QStringList({"Error|Failed to create font"}));
    EXPECT_FALSE(manager.GetFont().has_value());
    EXPECT_EQ(manager.GetDialogString(IDC_BUTTON_STOP_CAPTION), "Anhalten");
}

}  // namespace

}  // namespace tarvex
