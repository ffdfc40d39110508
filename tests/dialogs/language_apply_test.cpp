// Putting a language on windows and menus: which controls take a text and the font, combo boxes,
// submenu keys and check marks.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <string>

#include "i18n/interface_font.h"
#include "support/dialog_checks.h"
#include "support/language_fixture.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/language_apply.h"

namespace {

using namespace tarvex;

// Adds a control without a template, marked with the property that carries its identifier, so a
// test can pair any widget type with any identifier. The dialog is the parent and deletes the
// widget.
template <typename Widget>
Widget* AddControl(QDialog& dialog, int id, const QString& text = {}) {
    auto* widget = new Widget(&dialog);
    widget->setProperty(kControlIdProperty, id);
    // QComboBox has no setText, so the branch must be chosen at compile time; a plain if would not
    // compile for either kind of widget.
    if constexpr (std::is_same_v<Widget, QComboBox>) {
        widget->addItem(text);
    } else {
        widget->setText(text);
    }
    // A family set on the widget itself is not replaced by the dialog's font. A later change of
    // family therefore comes from a font set on this control, not from inheritance.
    widget->setFont(QFont("DejaVu Sans Mono"));
    return widget;
}

// The base class supplies WriteLanguageFile, Start and manager_. A language file has to be written
// before Start, which loads the language by name.
class LanguageApplyTest : public LanguageFolderTest {};

TEST_F(LanguageApplyTest, DialogTakesTextsAndFontOnlyWhereTheLanguageHasThem) {
    // One entry for each case: a title, a plain text, an empty value, a text of several parts for
    // a combo box, and a text whose identifier belongs to an edit box. The doubled backslashes put
    // the two characters \n into the file, while the single ones end its lines.
    WriteLanguageFile("German.ini",
                      "[DIALOG]\nIDD_PROGRAM_CAPTION=Titel\nIDC_BUTTON_STOP=Anhalten\n"
                      "IDC_BUTTON_PAUSE=\nIDC_BUTTON_PLAY=A\\nB\\n\nIDC_STATIC_INPUT_FILE=Offen\n");
    Start("German");
    ASSERT_TRUE(manager_.GetFont().has_value());
    const QFont languageFont = *manager_.GetFont();

    QDialog dialog;
    dialog.setFont(QFont("DejaVu Sans Mono"));
    auto* stop = AddControl<QPushButton>(dialog, IDC_BUTTON_STOP, "Stop");
    auto* pause = AddControl<QPushButton>(dialog, IDC_BUTTON_PAUSE, "Pause");
    auto* combo = AddControl<QComboBox>(dialog, IDC_BUTTON_PLAY, "Play");
    // The file has a text for this identifier, yet what stands in an edit box is the user's input
    // and must stay.
    auto* edit = AddControl<QLineEdit>(dialog, IDC_STATIC_INPUT_FILE, "typed");
    auto* ok = AddControl<QPushButton>(dialog, IDOK, "OK");  // below 100: a string, none here
    auto* label = AddControl<QLabel>(dialog, -1, "label");

    EXPECT_TRUE(ApplyLanguageToDialog(manager_, &dialog, IDD_CONVERTER_DIALOG));
    // The title comes from the key IDD_PROGRAM_CAPTION, although the call passes
    // IDD_CONVERTER_DIALOG.
    EXPECT_EQ(dialog.windowTitle(), "Titel");
    EXPECT_EQ(dialog.font(), languageFont);
    EXPECT_EQ(stop->text(), "Anhalten");
    EXPECT_EQ(stop->font(), languageFont);
    // An empty value counts as no text, so the English stays.
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_EQ(pause->font().family(), "DejaVu Sans Mono") << "no text, no font";
    // The value A\nB\n splits into "A", "B" and an empty last part, which is kept as an item. The
    // three replace the "Play" item that was there before.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "A");
    EXPECT_EQ(combo->itemText(1), "B");
    EXPECT_EQ(combo->itemText(2), "");
    EXPECT_EQ(combo->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(edit->text(), "typed");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(label->text(), "label");

    // A dialog whose caption has no text keeps its title and its font.
    QDialog about;
    about.setWindowTitle("About");
    about.setFont(QFont("DejaVu Sans Mono"));
    // No text belongs to 4321, and the call still returns true: the result does not tell whether a
    // title was changed.
    EXPECT_TRUE(ApplyLanguageToDialog(manager_, &about, 4321));
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.font().family(), "DejaVu Sans Mono");
}

// Bold, italic, underline and the face go only to controls with a text; the size goes to every
// control, so that a user who needs large text gets it in the data fields too.
TEST_F(LanguageApplyTest, TheFontsStyleReachesOnlyControlsWithATextItsSizeEveryControl) {
    WriteLanguageFile("German.ini",
                      "[DIALOG]\nIDD_PROGRAM_CAPTION=Tarvex\nIDC_STATIC_INPUT_FILE=Offen\n"
                      "IDC_STATIC_OUTPUT_FILE=Ausgabe:\n");
    Start("German");
    // The chosen font has its own face, size and three styles, so the checks can tell which of
    // these reached a control.
    QFont chosen("DejaVu Serif");
    chosen.setPixelSize(17);
    chosen.setBold(true);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    manager_.SaveFont(chosen);
    QString german = "German";
    manager_.SelectLanguage(german);  // builds the font from the settings

    const QFont templateFont = TemplateFont(ConverterDialogTemplate());
    // The two checks expect the same size and differ in face and style. The size is read through
    // QFontInfo because QFont::pixelSize gives -1 for a font that was set in points.
    const auto expectTemplateFont = [&](const QWidget* control, const char* what) {
        const QFont font = control->font();
        EXPECT_FALSE(font.bold()) << what;
        EXPECT_FALSE(font.italic()) << what;
        EXPECT_FALSE(font.underline()) << what;
        EXPECT_EQ(font.family(), templateFont.family()) << what;
        EXPECT_EQ(QFontInfo(font).pixelSize(), 17) << what;
    };
    const auto expectInterfaceFont = [&](const QWidget* control, const char* what) {
        const QFont font = control->font();
        EXPECT_TRUE(font.bold() && font.italic() && font.underline()) << what;
        EXPECT_EQ(font.family(), "DejaVu Serif") << what;
        EXPECT_EQ(QFontInfo(font).pixelSize(), 17) << what;
    };

    // Applied twice, as after a font choice or a language switch.
    QDialog window;
    BuildDialog(&window, ConverterDialogTemplate());
    // The second pass starts from the fonts that the first one set. A size or style worked out
    // from the control's current font, instead of its own, would show up here.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(ApplyLanguageToDialog(manager_, &window, IDD_CONVERTER_DIALOG));
        expectInterfaceFont(FindControl(&window, IDC_STATIC_INPUT_FILE), "Open button");
        expectInterfaceFont(FindControl(&window, IDC_STATIC_OUTPUT_FILE), "output label");
        expectTemplateFont(FindControl(&window, IDC_EDIT_OUTPUT_FILE), "edit box");
        expectTemplateFont(FindControl(&window, IDC_STATIC_START_TIME), "start time");
        expectTemplateFont(FindControl(&window, IDC_STATIC_END_TIME), "end time");
        expectTemplateFont(FindControl(&window, IDC_STATIC_MEDIA_INFO), "info line");
        // Play does show its English text, but what counts is whether the language file has one.
        expectTemplateFont(FindControl(&window, IDC_BUTTON_PLAY), "Play: no text in this file");
    }

    QDialog about;
    BuildDialog(&about, AboutDialogTemplate());
    // The file has no title for this dialog, yet its controls still take the size, and the program
    // line takes the whole font.
    ASSERT_TRUE(ApplyLanguageToDialog(manager_, &about, IDD_ABOUTBOX));
    expectInterfaceFont(FindControl(&about, IDD_PROGRAM_CAPTION), "program line");
    expectTemplateFont(FindControl(&about, IDOK), "OK button");
    expectTemplateFont(about.findChild<QLabel*>("IDC_STATIC_NOTICE"), "notice");
}

// From a large font back to the default size, every control shows the template's font again, as
// at a start in that size: nothing creeps from one change to the next.
TEST_F(LanguageApplyTest, BackAtTheDefaultSizeEveryControlHasItsOwnFontAgain) {
    WriteLanguageFile("German.ini", "[DIALOG]\nIDD_PROGRAM_CAPTION=Tarvex\n");
    Start("German");
    QFont large("DejaVu Sans");
    large.setPixelSize(27);
    manager_.SaveFont(large);
    QString german = "German";
    manager_.SelectLanguage(german);

    QDialog window;
    BuildDialog(&window, ConverterDialogTemplate());
    // This label has no template font to go back to, so its own font must be remembered from
    // before the first change. It is read here, ahead of that change, for the comparison at the
    // end.
    auto* extra = new QLabel("status", &window);  // beside the template, as the status line
    const QFont extraOwn = extra->font();
    ASSERT_TRUE(ApplyLanguageToDialog(manager_, &window, IDD_CONVERTER_DIALOG));
    QWidget* edit = FindControl(&window, IDC_EDIT_OUTPUT_FILE);
    EXPECT_EQ(QFontInfo(edit->font()).pixelSize(), 27);
    EXPECT_EQ(QFontInfo(extra->font()).pixelSize(), 27);
    const int largeWidth = window.width();

    // Saving alone does not change the font in use; the language has to be selected again before
    // the dialog takes it.
    manager_.SaveFont(FontFromStoredFont(DefaultStoredFont()));
    manager_.SelectLanguage(german);
    ASSERT_TRUE(ApplyLanguageToDialog(manager_, &window, IDD_CONVERTER_DIALOG));
    const QFont templateFont = TemplateFont(ConverterDialogTemplate());
    // pointSize gives -1 for a font set in pixels, so this also shows that the edit box is back to
    // a size in points and did not keep one in pixels.
    EXPECT_EQ(edit->font().pointSize(), templateFont.pointSize());
    EXPECT_EQ(edit->font().family(), templateFont.family());
    EXPECT_EQ(QFontInfo(extra->font()).pixelSize(), QFontInfo(extraOwn).pixelSize());
    // The window must shrink along with the font, not just the controls in it.
    EXPECT_LT(window.width(), largeWidth);
}

TEST_F(LanguageApplyTest, MenusAndTheirSubmenusTakeTheInterfaceFont) {
    WriteLanguageFile("German.ini", "[MENU]\nIDM_SELECT_LANGUAGE=Sprache\n");
    Start("German");
    QFont chosen("DejaVu Serif");
    chosen.setPixelSize(21);
    manager_.SaveFont(chosen);
    QString german = "German";
    manager_.SelectLanguage(german);
    const auto menu = BuildMenu(LanguagePopupMenuTemplate());
    ASSERT_TRUE(ApplyLanguageToMenu(manager_, menu.get(), IDR_MENU_LANGUAGE_POPUP, true));
    QMenu* popup = menu->actions().value(0)->menu();
    ASSERT_NE(popup, nullptr);
    QMenu* languages = popup->actions().value(0)->menu();
    ASSERT_NE(languages, nullptr);
    // A menu is a window of its own in Qt and does not inherit the font of the menu it opens from,
    // so the submenu has to be set and checked separately.
    for (const QMenu* shown : {popup, languages}) {
        EXPECT_EQ(shown->font().family(), "DejaVu Serif");
        EXPECT_EQ(QFontInfo(shown->font()).pixelSize(), 21);
    }
}

TEST_F(LanguageApplyTest, MenuTakesSubmenuAndItemTextsAndLosesCheckMarks) {
    WriteLanguageFile("German.ini",
                      "[MENU]\nIDM_SELECT_LANGUAGE=Sprache\nIDM_ABOUT=Info\nIDM_POPUPMENU_FONT=\n");
    const auto menu = BuildMenu(LanguagePopupMenuTemplate());
    QMenu* popup = menu->actions().value(0)->menu();
    // The items by their commands, wherever the menu has them.
    const auto item = [&](int command) {
        for (QAction* action : popup->actions()) {
            if (action->data().toInt() == command)
                return action;
        }
        // After the failure is recorded, the first action is returned so that the callers, which
        // use the result at once, do not read through a null pointer.
        ADD_FAILURE() << "no item " << command;
        return popup->actions().value(0);
    };
    // The pointer is used again after the language is applied, so the call has to change the
    // actions in place and not build new ones.
    QAction* about = item(IDM_ABOUT);
    // Only a checkable action can be checked. Without this the last check of the test would pass
    // even if no mark were removed.
    about->setCheckable(true);
    about->setChecked(true);

    EXPECT_FALSE(ApplyLanguageToMenu(manager_, menu.get(), IDR_MENU_LANGUAGE_POPUP, true))
        << "nothing to apply without a catalogue";
    EXPECT_EQ(popup->actions().value(0)->text(), "Language");

    Start("German");
    EXPECT_TRUE(ApplyLanguageToMenu(manager_, menu.get(), IDR_MENU_LANGUAGE_POPUP, true));
    EXPECT_EQ(menu->actions().value(0)->text(), "PopupMenu") << "the top level keeps its text";
    EXPECT_EQ(popup->actions().value(0)->text(), "Sprache");
    // The empty value in the file leaves the English text, as it does for dialog controls.
    EXPECT_EQ(item(IDM_POPUPMENU_FONT)->text(), "Font");
    EXPECT_EQ(about->text(), "Info");
    // Applying a language clears the mark, so code that shows one has to set it again afterwards.
    EXPECT_FALSE(about->isChecked());
}

}  // namespace

namespace {

using test::ExpectNoTextCut;

// The parameter is the font size in points.
class DialogFitsItsTextsTest : public LanguageFolderTest,
                               public testing::WithParamInterface<int> {};

TEST_P(DialogFitsItsTextsTest, NoShippedLanguageCutsALabelAtThisFontSize) {
    const QDir shipped(QStringLiteral(TARVEX_SOURCE_DIR "/language"));
    for (const QString& file : shipped.entryList({"*.ini"}, QDir::Files)) {
        QFile source(shipped.filePath(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file.toStdString();
        // The shipped files are copied into the fixture's folder, where the manager looks for
        // languages, so the test runs on the real texts and leaves the source folder alone.
        WriteLanguageFile(file, source.readAll());
    }
    Start("English");
    // A language added to or removed from the shipped folder must change this number. The check
    // also keeps the test from passing with no language at all.
    ASSERT_EQ(manager_.GetLanguageCount(), 6);
    for (int i = 0; i < manager_.GetLanguageCount(); ++i) {
        QString language = manager_.GetLanguageName(i);
        SCOPED_TRACE(language.toStdString() + " at " + std::to_string(GetParam()) + " pt");
        manager_.SelectLanguage(language);
        // The language is selected first so that its own font is the starting point, with the
        // application's font when it has none. Only the size is then replaced, saved and brought
        // into use by the second selection.
        QFont chosen = manager_.GetFont().value_or(QApplication::font());
        chosen.setPointSize(GetParam());
        manager_.SaveFont(chosen);
        manager_.SelectLanguage(language);  // builds the font from the settings

        QDialog window;
        BuildDialog(&window, ConverterDialogTemplate());
        // Hidden in the main window; they hold no text a user sees.
        FindControl(&window, IDC_BUTTON_CLOSE)->hide();
        FindControl(&window, IDCANCEL)->hide();
        ApplyLanguageToDialog(manager_, &window, IDD_CONVERTER_DIALOG);
        ExpectNoTextCut(window);

        QDialog about;
        BuildDialog(&about, AboutDialogTemplate());
        ApplyLanguageToDialog(manager_, &about, IDD_ABOUTBOX);
        ExpectNoTextCut(about);
    }
}

// The font dialog's sizes from the template's 8 points up to 20.
INSTANTIATE_TEST_SUITE_P(Sizes, DialogFitsItsTextsTest, testing::Values(8, 11, 14, 20),
                         [](const testing::TestParamInfo<int>& info) {
                             // The suffix goes into the test's name, where GoogleTest takes only
                             // letters, digits and underscores, hence "8pt" without a space. Four
                             // sizes with six languages each give 24 combinations, and both
                             // dialogs are checked in each.
                             return std::to_string(info.param) + "pt";
                         });

}  // namespace
