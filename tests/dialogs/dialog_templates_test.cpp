// The templates against the table of texts: each control, dialog and menu item takes its English
// from one place, every caption row belongs to a template, submenus carry the keys a language
// file gives their places, and the windows built without a language show that English.
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "i18n/resource_table.h"

namespace tarvex {
namespace {

// The caption row of (section, id), or nullptr.
const ResourceNameEntry* CaptionRow(TextSection section, int id) {
    // The table is searched from the start and the first matching row wins. A null result is a
    // normal answer here: it means that the control has no caption row, and the control test
    // expects it for controls that no language file names.
    for (const ResourceNameEntry& row : kResourceTable) {
        // The id > 0 test has to come before the cast, because a control may carry -1, which would
        // become 4294967295 as an unsigned number. With it, zero and negative identifiers match no
        // row.
        if (row.use == TextUse::Caption && id > 0 && row.id == static_cast<std::uint32_t>(id) &&
            SectionOfKey(row.key) == section)
            return &row;
    }
    return nullptr;
}

// The tests that walk the dialogs walk this array. If a dialog is missing here, its own checks do
// not run, and a caption row that only it uses fails EveryCaptionRowBelongsToATemplate. The
// pointers are kept for the whole run, so both functions must return references to lasting
// objects.
const DialogTemplate* const kDialogs[] = {&ConverterDialogTemplate(), &AboutDialogTemplate()};

// Every item below the top level of the popup menu, submenus before their items, as language
// files count them.
void ForEachMenuItem(std::span<const MenuTemplate> items,
                     const std::function<void(const MenuTemplate&)>& visit) {
    for (const MenuTemplate& item : items) {
        visit(item);
        // A plain item has an empty submenu, so the recursion ends there without a test of its
        // own. The items of one submenu are all visited before the next submenu, and the ordinals
        // checked below depend on that.
        ForEachMenuItem(item.submenu, visit);
    }
}
// The top item itself is not visited, only what lies under it, so the first submenu inside the
// popup gets ordinal 0.
void ForEachPopupMenuItem(const std::function<void(const MenuTemplate&)>& visit) {
    for (const MenuTemplate& top : LanguagePopupMenuTemplate())
        ForEachMenuItem(top.submenu, visit);
}

TEST(DialogTemplatesTest, EachControlTakesItsTextFromItsRowOrItsOwnNeverBoth) {
    // Strings rather than pointers are kept, so that the lookup by control.name compares
    // characters.
    std::set<std::string> dialogKeys;
    for (const ResourceNameEntry& row : LanguageFileKeys()) {
        if (SectionOfKey(row.key) == TextSection::Dialog)
            dialogKeys.insert(row.key);
    }
    for (const DialogTemplate* dialog : kDialogs) {
        EXPECT_NE(TemplateText(TextSection::Dialog, dialog->id), nullptr) << dialog->id;
        for (const ControlTemplate& control : dialog->controls) {
            // A control that a language file names is named after its key, and its row carries
            // its identifier.
            const ResourceNameEntry* row = CaptionRow(TextSection::Dialog, control.id);
            if (dialogKeys.count(control.name) == 0) {
                // The opposite case: a row for a control that no language file names would give it
                // a second source of English.
                EXPECT_EQ(row, nullptr) << control.name;
                continue;
            }
            // A missing row must end the test here, since the next check reads through the
            // pointer.
            ASSERT_NE(row, nullptr) << control.name;
            EXPECT_STREQ(control.name, row->key);
            EXPECT_STREQ(control.ownText, "") << control.name;
        }
    }
}

TEST(DialogTemplatesTest, IdentifiersAreUniqueWithinEachTemplate) {
    for (const DialogTemplate* dialog : kDialogs) {
        std::set<int> seen;
        for (const ControlTemplate& control : dialog->controls) {
            // Several controls may share -1. Other identifiers must be unique, because FindControl
            // takes one and gives back a single widget.
            if (control.id != -1) {
                EXPECT_TRUE(seen.insert(control.id).second) << control.name;
            }
        }
    }
    std::set<std::uint32_t> commands;
    ForEachPopupMenuItem([&](const MenuTemplate& item) {
        // Items with id 0 and submenus are no commands. The return leaves only this visit, and the
        // walk goes on with the next item.
        if (item.id == 0 || !item.submenu.empty())
            return;
        EXPECT_TRUE(commands.insert(item.id).second) << item.id;
        // The commands that the program adds to the menu have ranges of their own.
        const int command = static_cast<int>(item.id);
        EXPECT_FALSE(command >= IDM_RECENT_FIRST && command <= IDM_RECENT_LAST) << command;
        EXPECT_FALSE(command >= IDM_LANGUAGE_FIRST && command <= IDM_LANGUAGE_LAST) << command;
    });
}

TEST(DialogTemplatesTest, SubmenusCarryTheKeysOfTheirPlacesAndEveryItemHasAText) {
    // Counts submenus in the order of the walk: Language is 0, Output format 1 and Recent files 2.
    // A submenu put in before one of these shifts the later ordinals, and with them the keys that
    // language files must use.
    std::uint32_t ordinal = 0;
    ForEachPopupMenuItem([&](const MenuTemplate& item) {
        if (!item.submenu.empty()) {
            EXPECT_EQ(item.id, PopupKey(IDR_MENU_LANGUAGE_POPUP, ordinal)) << ordinal;
            ++ordinal;
        }
        if (item.id == 0) {
            EXPECT_STREQ(item.ownText, "") << "a separator or the language list's placeholder";
            return;
        }
        EXPECT_NE(TemplateText(TextSection::Menu, item.id), nullptr) << item.id;
        EXPECT_STREQ(item.ownText, "") << item.id;
    });
    // Without this count a walk that visits nothing would pass the test.
    EXPECT_EQ(ordinal, 3u);
}

// A caption row that no template uses is a text no window shows.
TEST(DialogTemplatesTest, EveryCaptionRowBelongsToATemplate) {
    // The section is part of the pair because a dialog control and a menu item may have the same
    // number, and a row for one must not count as used through the other.
    std::set<std::pair<TextSection, std::uint32_t>> used;
    for (const DialogTemplate* dialog : kDialogs) {
        used.insert({TextSection::Dialog, static_cast<std::uint32_t>(dialog->id)});
        for (const ControlTemplate& control : dialog->controls) {
            if (control.id > 0)
                used.insert({TextSection::Dialog, static_cast<std::uint32_t>(control.id)});
        }
    }
    ForEachPopupMenuItem([&](const MenuTemplate& item) {
        // Submenus are recorded too, under their popup keys, since their titles have caption rows
        // as well.
        if (item.id != 0)
            used.insert({TextSection::Menu, item.id});
    });
    for (const ResourceNameEntry& row : kResourceTable) {
        if (row.use == TextUse::Caption) {
            EXPECT_EQ(used.count({SectionOfKey(row.key), row.id}), 1u) << row.key;
        }
    }
}

TEST(DialogTemplatesTest, BuiltWithoutALanguageTheWindowsShowTheTablesEnglish) {
    QDialog window;
    BuildDialog(&window, ConverterDialogTemplate());
    EXPECT_EQ(window.windowTitle(), "Tarvex");
    // Works for labels and buttons only: whatever is not a QLabel is taken for a button without a
    // check. IDC_STATIC_INPUT_FILE is such a button, whatever its name says.
    const auto text = [&](const QWidget* dialog, int id) {
        const QWidget* control = FindControl(dialog, id);
        if (const auto* label = qobject_cast<const QLabel*>(control))
            return label->text();
        return static_cast<const QAbstractButton*>(control)->text();
    };
    EXPECT_EQ(text(&window, IDC_STATIC_INPUT_FILE), "Open Media File");
    EXPECT_EQ(text(&window, IDC_BUTTON_CONVERT), "Convert");
    EXPECT_EQ(text(&window, IDC_STATIC_OUTPUT_FILE), "Output File:");
    EXPECT_EQ(text(&window, IDC_BUTTON_END_TIME), "End Time");
    EXPECT_EQ(text(&window, IDCANCEL), "Exit");
    EXPECT_EQ(text(&window, IDC_STATIC_MEDIA_INFO), "");
    // The fitting to texts looks at the controls that show one.
    EXPECT_TRUE(FindControl(&window, IDC_BUTTON_PLAY)->property("showsText").toBool());
    EXPECT_FALSE(FindControl(&window, IDC_STATIC_MEDIA_INFO)->property("showsText").toBool());

    QDialog about;
    BuildDialog(&about, AboutDialogTemplate());
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(text(&about, IDD_PROGRAM_CAPTION), "Tarvex");
    EXPECT_EQ(text(&about, IDOK), "OK");
    EXPECT_EQ(text(&about, IDC_STATIC_VERSION), "Version 1.2");
    // Found by object name, so BuildDialog has to give each widget the name of its control in the
    // template.
    EXPECT_EQ(about.findChild<QLabel*>("IDC_STATIC_WEBSITE")->text(), "Website: ");

    const auto menu = BuildMenu(LanguagePopupMenuTemplate());
    EXPECT_EQ(menu->actions().value(0)->text(), "PopupMenu");
    QMenu* popup = menu->actions().value(0)->menu();
    ASSERT_NE(popup, nullptr);
    const QList<QAction*> items = popup->actions();
    // Separators count as actions too. The test stops here on another size, because the checks
    // below index up to 11.
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(items[0]->menu()->title(), "Language");
    EXPECT_EQ(items[0]->data().toInt(), 0) << "a submenu has no command";
    QMenu* format = items[1]->menu();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->title(), "Output format");
    EXPECT_EQ(format->actions().value(0)->text(), "Depth as the source");
    EXPECT_EQ(format->actions().value(0)->data().toInt(), IDM_BITS_SOURCE);
    EXPECT_TRUE(format->actions().value(4)->isSeparator());
    EXPECT_EQ(items[2]->menu()->title(), "Recent files");
    EXPECT_EQ(items[2]->menu()->actions().value(0)->text(), "No file opened yet");
    EXPECT_EQ(items[11]->text(), "About");
    EXPECT_EQ(items[11]->data().toInt(), IDM_ABOUT);
}

}  // namespace
}  // namespace tarvex
