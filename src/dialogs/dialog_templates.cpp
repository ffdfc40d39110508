/*
 * Describes the converter window, the about box and the popup menu as constant tables, and
 * resolves the text each entry shows. Positions and sizes are in dialog units, which BuildDialog
 * turns into pixels with the template font. Many rows carry no text: the lookup functions ask the
 * resource table by identifier first and fall back on the row's own text.
 */
#include "dialogs/dialog_templates.h"

#include "i18n/resource_table.h"

namespace tarvex {
namespace {

using enum ControlKind;

// Row order is creation order, and BuildDialog chains the tab order of the buttons, edit and
// trackbar from it, so moving such a row moves its tab stop. Controls whose heights overlap shrink
// as one row in GiveUpHeight: the output label spans 107 to 121 and its edit 109 to 123.
constexpr ControlTemplate kConverterControls[] = {
    {IDCANCEL, "IDCANCEL", PushButton, 286, 129, 6, 14, kStyleNone, "Exit"},
    {IDC_STATIC_MEDIA_INFO, "IDC_STATIC_MEDIA_INFO", Static, 109, 9, 180, 14},
    {IDC_BUTTON_CONVERT, "IDC_BUTTON_CONVERT", PushButton, 7, 129, 100, 14},
    {IDC_STATIC_INPUT_FILE, "IDC_STATIC_INPUT_FILE", PushButton, 7, 7, 100, 14},
    {IDC_SLIDER_POSITION, "IDC_SLIDER_POSITION", Trackbar, 7, 28, 285, 15},
    {IDC_BUTTON_START_TIME, "IDC_BUTTON_START_TIME", PushButton, 7, 78, 66, 14},
    {IDC_BUTTON_END_TIME, "IDC_BUTTON_END_TIME", PushButton, 150, 78, 66, 14},
    {IDC_BUTTON_PLAY, "IDC_BUTTON_PLAY", PushButton, 7, 52, 66, 14},
    {IDC_BUTTON_PAUSE, "IDC_BUTTON_PAUSE", PushButton, 101, 52, 66, 14},
    {IDC_BUTTON_STOP, "IDC_BUTTON_STOP", PushButton, 196, 52, 66, 14},
    {IDC_STATIC_START_TIME, "IDC_STATIC_START_TIME", Static, 80, 78, 40, 14,
     kStyleCenter | kStyleVCenter | kStyleSunken},
    {IDC_STATIC_END_TIME, "IDC_STATIC_END_TIME", Static, 219, 78, 40, 14,
     kStyleCenter | kStyleVCenter | kStyleSunken},
    {IDC_BUTTON_CLOSE, "IDC_BUTTON_CLOSE", PushButton, 280, 151, 12, 14, kStyleNone, "Close "},
    {IDC_STATIC_OUTPUT_FILE, "IDC_STATIC_OUTPUT_FILE", Static, 7, 107, 66, 14, kStyleVCenter},
    {IDC_EDIT_OUTPUT_FILE, "IDC_EDIT_OUTPUT_FILE", Edit, 76, 109, 150, 14},
    {IDC_BUTTON_BROWSE, "IDC_BUTTON_BROWSE", PushButton, 226, 109, 66, 14},
    {IDC_BUTTON_HELP, "IDC_BUTTON_HELP", PushButton, 196, 129, 66, 14},
    {IDC_BUTTON_HOMEPAGE, "IDC_BUTTON_HOMEPAGE", PushButton, 101, 155, 66, 14},
    {IDC_PROGRESS_CONVERT, "IDC_PROGRESS_CONVERT", Progress, 7, 178, 285, 9},
    {IDC_BUTTON_ABOUT, "IDC_BUTTON_ABOUT", PushButton, 196, 155, 66, 14},
};

// Rows with identifier -1 show their own text without a table lookup. FindControl(dialog, -1)
// reaches only the first of them, the icon; their object names tell them apart.
constexpr ControlTemplate kAboutControls[] = {
    {-1, "IDC_STATIC_ICON", Icon, 11, 17, 21, 20},
    {IDD_PROGRAM_CAPTION, "IDD_PROGRAM_CAPTION", Static, 38, 10, 167, 14, kStyleNoPrefix},
    {-1, "IDC_STATIC_NOTICE", Static, 38, 46, 166, 14},
    {IDOK, "IDOK", DefPushButton, 73, 105, 66, 14, kStyleNone, "OK"},
    {-1, "IDC_STATIC_WEBSITE", Static, 38, 64, 163, 14, kStyleNone, "Website: "},
    {-1, "IDC_STATIC_SUPPORT", Static, 38, 82, 165, 14, kStyleNone, "Support: "},
    {IDC_STATIC_VERSION, "IDC_STATIC_VERSION", Static, 38, 28, 166, 14, kStyleNone, "Version 1.2"},
};

// With base units of 6 by 13 pixels, 299 by 194 units become 449 by 315 pixels.
constexpr DialogTemplate kConverterDialog{
    IDD_CONVERTER_DIALOG, "MS Sans Serif", 8, 299, 194, kConverterControls};
constexpr DialogTemplate kAboutDialog{IDD_ABOUTBOX, "MS Sans Serif", 8, 212, 126, kAboutControls};

// AddMenuItems makes a plain action of an item whose submenu is empty, so this entry keeps the
// language item a submenu. Being alone in its list, it does not become a separator.
constexpr MenuTemplate kLanguagePlaceholder[] = {{0, {}}};
constexpr MenuTemplate kSeparator = {0, {}};
constexpr MenuTemplate kOutputFormatItems[] = {
    {IDM_BITS_SOURCE, {}},
    {IDM_BITS_16, {}},
    {IDM_BITS_24, {}},
    {IDM_BITS_32F, {}},
    kSeparator,
    {IDM_RATE_SOURCE, {}},
    {IDM_RATE_44100, {}},
    {IDM_RATE_48000, {}},
    kSeparator,
    {IDM_CHANNELS_SOURCE, {}},
    {IDM_CHANNELS_STEREO, {}},
    {IDM_CHANNELS_MONO, {}},
    kSeparator,
    {IDM_OUTPUT_MARKERS, {}},
};
constexpr MenuTemplate kRecentFilesItems[] = {{IDM_RECENT_NONE, {}}};
// The submenus' popup keys follow their places, counted as language files count them.
constexpr MenuTemplate kPopupItems[] = {
    {kLanguagePopupKey, kLanguagePlaceholder},
    {kOutputFormatPopupKey, kOutputFormatItems},
    {kRecentFilesPopupKey, kRecentFilesItems},
    {IDM_CONVERT_CHAPTERS, {}},
    {IDM_CHAPTERS_AS_SEGMENTS, {}},
    {IDM_CONVERT_SEGMENTS, {}},
    {IDM_CONVERT_SEGMENTS_JOINED, {}},
    {IDM_IMPORT_LABELS, {}},
    {IDM_EXPORT_LABELS, {}},
    {IDM_POPUPMENU_FONT, {}},
    {IDM_KEYS, {}},
    {IDM_ABOUT, {}},
};
// The single outer item wraps the popup: BuildMenu returns a menu whose one entry opens the real
// one.
constexpr MenuTemplate kLanguagePopupMenu[] = {{0, kPopupItems, "PopupMenu"}};

}  // namespace

const char* ControlText(const ControlTemplate& control) {
    // The sign is tested before the cast, which would turn -1 into 4294967295 and look that up.
    const char* english =
        control.id > 0 ? TemplateText(TextSection::Dialog, static_cast<std::uint32_t>(control.id))
                       : nullptr;
    return english != nullptr ? english : control.ownText;
}

const char* DialogCaption(const DialogTemplate& dialog) {
    const char* english = TemplateText(TextSection::Dialog, static_cast<std::uint32_t>(dialog.id));
    return english != nullptr ? english : "";
}

const char* MenuItemText(const MenuTemplate& item) {
    // Identifier 0 skips the table, so a separator's text stays empty, as AddMenuItems needs to
    // recognise it.
    const char* english = item.id != 0 ? TemplateText(TextSection::Menu, item.id) : nullptr;
    return english != nullptr ? english : item.ownText;
}

const DialogTemplate& ConverterDialogTemplate() {
    return kConverterDialog;
}
const DialogTemplate& AboutDialogTemplate() {
    return kAboutDialog;
}
std::span<const MenuTemplate> LanguagePopupMenuTemplate() {
    return kLanguagePopupMenu;
}

}  // namespace tarvex
