// The language popup with a folder of more language files than there are commands: the submenu
// stays on the screen in one scrolling column, and every item listed switches the language.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>

#include "app/language_menu.h"
#include "i18n/language_manager.h"
#include "dialogs/dialog_templates.h"

namespace tarvex {
namespace {

TEST(LanguageMenuTest, ManyLanguagesScrollInOneColumnOnTheScreen) {
    QTemporaryDir program;
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("language")));
    for (int i = 0; i < 1200; ++i) {
        QFile file(
            program.filePath(QStringLiteral("language/Language%1.ini").arg(i, 4, 10, QChar(u'0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString language = QStringLiteral("english");
    LanguageManager catalogue;
    ASSERT_TRUE(catalogue.Initialize(program.path(), language));
    ASSERT_EQ(catalogue.GetLanguageCount(), 1200);

    const std::unique_ptr<QMenu> menu = BuildLanguageMenu(catalogue);
    ASSERT_NE(menu, nullptr);
    QMenu* languages = LanguagePopup(menu.get())->actions().value(0)->menu();
    ASSERT_NE(languages, nullptr);
    const QList<QAction*> items = languages->actions();
    ASSERT_EQ(items.size(), 1000);
    for (int i = 0; i < items.size(); ++i) {
        ASSERT_EQ(LanguageIndexOfCommand(items[i]->data().toInt()), i);
    }

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    languages->popup(screen.topLeft());
    // The height counts: the offscreen platform offsets a popup by a frame it does not draw.
    EXPECT_LE(languages->height(), screen.height())
        << languages->geometry().x() << "," << languages->geometry().y() << " "
        << languages->geometry().width() << "x" << languages->geometry().height()
        << " on a screen of " << screen.width() << "x" << screen.height();
    EXPECT_LT(languages->width(), screen.width() / 4) << "one column";
    EXPECT_EQ(languages->actionGeometry(items.first()).x(),
              languages->actionGeometry(items.last()).x());
    languages->hide();
}

}  // namespace
}  // namespace tarvex
