// The Convert button's two captions in a language that translates them, leaves them empty, or
// does not name them: never a button without a caption.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/main_window.h"
#include "app/window_program.h"
#include "dialogs/dialog_builder.h"
#include "i18n/language_manager.h"
#include "support/scripted_prompts.h"

namespace tarvex {
namespace {

// Each case is written out as the only language file in a fresh temporary folder and loaded before
// the window is made. The window is then asked for both captions, and its real button is read as
// well.
struct CaptionCase {
    const char* name;
    const char* languageFile;
    const char* idle;
    const char* running;
};

class ConvertCaptionTest : public testing::TestWithParam<CaptionCase> {};

TEST_P(ConvertCaptionTest, IdleAndRunningCaptions) {
    const CaptionCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("language")));
    QFile file(folder.filePath(QStringLiteral("language/German.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.languageFile);
    // Closing flushes QFile's buffer, so the language manager reads the whole text from disk.
    file.close();

    // Declared before the program, so it is destroyed after it.
    test::ScriptedPrompts prompts;
    WindowProgram program;
    QString language = QStringLiteral("German");
    ASSERT_TRUE(program.Language().Initialize(folder.path(), language));
    MainWindow& window = program.MakeWindow();
    EXPECT_EQ(window.ConvertCaption(false), QString::fromUtf8(c.idle));
    EXPECT_EQ(window.ConvertCaption(true), QString::fromUtf8(c.running));
    // No conversion was started, so the button must still show the idle caption even after the
    // running one was asked for.
    EXPECT_EQ(static_cast<QAbstractButton*>(FindControl(&window, IDC_BUTTON_CONVERT))->text(),
              QString::fromUtf8(c.idle));
}

// An empty value and a missing [DIALOG] section must both give "Convert" and "Stop". Case names
// become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Languages, ConvertCaptionTest,
    testing::Values(
        CaptionCase{"Translated", "[DIALOG]\nIDC_BUTTON_CONVERT=Wandeln\nIDC_BUTTON_STOP=Halt\n",
                    "Wandeln", "Halt"},
        CaptionCase{"LeftEmpty", "[DIALOG]\nIDC_BUTTON_CONVERT=\nIDC_BUTTON_STOP=\n", "Convert",
                    "Stop"},
        CaptionCase{"NotNamed", "[STRING]\nIDS_MESSAGE_ERROR=Fehler\n", "Convert", "Stop"}),
    [](const testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
