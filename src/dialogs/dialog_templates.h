// The built-in windows as data: dialog templates in dialog units, the language popup menu, and
// the control and command identifiers that language files and commands refer to.
#pragma once

#include <span>

namespace tarvex {

// Dialogs.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_CONVERTER_DIALOG = 102;

// Controls.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_BUTTON_CONVERT = 1000;
inline constexpr int IDC_STATIC_INPUT_FILE = 1001;
inline constexpr int IDC_STATIC_MEDIA_INFO = 1002;
inline constexpr int IDC_SLIDER_POSITION = 1003;
inline constexpr int IDC_BUTTON_START_TIME = 1005;
inline constexpr int IDC_BUTTON_END_TIME = 1006;
inline constexpr int IDC_BUTTON_PLAY = 1007;
inline constexpr int IDC_BUTTON_PAUSE = 1008;
inline constexpr int IDC_BUTTON_STOP = 1009;
inline constexpr int IDC_STATIC_START_TIME = 1012;
inline constexpr int IDC_STATIC_END_TIME = 1013;
inline constexpr int IDC_BUTTON_CLOSE = 1015;
inline constexpr int IDC_STATIC_OUTPUT_FILE = 1016;
inline constexpr int IDC_EDIT_OUTPUT_FILE = 1017;
inline constexpr int IDC_BUTTON_BROWSE = 1018;
inline constexpr int IDC_BUTTON_HELP = 1023;
inline constexpr int IDC_BUTTON_HOMEPAGE = 1024;
inline constexpr int IDC_PROGRESS_CONVERT = 1026;
inline constexpr int IDC_BUTTON_ABOUT = 1027;
inline constexpr int IDD_PROGRAM_CAPTION = 1033;
inline constexpr int IDC_STATIC_VERSION = 1034;

// The identifier of the Stop caption of button 1000 while a conversion runs.
inline constexpr int IDC_BUTTON_STOP_CAPTION = 116;

// Menus and commands.
inline constexpr int IDR_MENU_LANGUAGE_POPUP = 130;
inline constexpr int IDM_ABOUT = 32777;
inline constexpr int IDM_POPUPMENU_FONT = 32778;
// The Output format submenu: one group of checked items per choice, and the chapter command.
inline constexpr int IDM_BITS_SOURCE = 32779;
inline constexpr int IDM_BITS_16 = 32780;
inline constexpr int IDM_BITS_24 = 32781;
inline constexpr int IDM_BITS_32F = 32782;
inline constexpr int IDM_RATE_SOURCE = 32783;
inline constexpr int IDM_RATE_44100 = 32784;
inline constexpr int IDM_RATE_48000 = 32785;
inline constexpr int IDM_CHANNELS_SOURCE = 32786;
inline constexpr int IDM_CHANNELS_STEREO = 32787;
inline constexpr int IDM_CHANNELS_MONO = 32788;
inline constexpr int IDM_CONVERT_CHAPTERS = 32789;
// Opens the help's page of every key.
inline constexpr int IDM_KEYS = 32790;
// The Output format submenu's switch for the marks inside the WAV file.
inline constexpr int IDM_OUTPUT_MARKERS = 32791;
// The segment list's commands.
inline constexpr int IDM_CONVERT_SEGMENTS = 32801;
inline constexpr int IDM_CONVERT_SEGMENTS_JOINED = 32802;
inline constexpr int IDM_CHAPTERS_AS_SEGMENTS = 32803;
inline constexpr int IDM_IMPORT_LABELS = 32804;
inline constexpr int IDM_EXPORT_LABELS = 32805;
// The Recent files submenu (the third popup of menu 130): its item while no file was opened,
// and one command per file, newest first.
inline constexpr int IDM_RECENT_NONE = 32806;
inline constexpr int IDM_RECENT_FIRST = 32810;
inline constexpr int IDM_RECENT_LAST = 32819;
inline constexpr int IDM_LANGUAGE_FIRST = 45400;
inline constexpr int IDM_LANGUAGE_LAST = 46399;

// The property that carries a control's identifier on its widget.
inline constexpr char kControlIdProperty[] = "controlId";

enum class ControlKind { PushButton, DefPushButton, Static, Edit, Trackbar, Progress, Icon };

// Presentation flags of a control beyond its kind.
enum ControlStyle : unsigned {
    kStyleNone = 0,
    kStyleCenter = 1,    // text centred horizontally
    kStyleVCenter = 2,   // text centred vertically
    kStyleSunken = 4,    // sunken frame
    kStyleNoPrefix = 8,  // "&" shown as it is
};

struct ControlTemplate {
    int id;  // -1 for controls without an identifier
    const char* name;
    ControlKind kind;
    const char* text;
    int x, y, cx, cy;  // dialog units
    unsigned style = kStyleNone;
};

struct DialogTemplate {
    int id;
    const char* caption;
    const char* fontFace;
    int pointSize;
    int cx, cy;                                 // dialog units
    std::span<const ControlTemplate> controls;  // in tab and creation order
};

const DialogTemplate& ConverterDialogTemplate();
const DialogTemplate& AboutDialogTemplate();

struct MenuTemplate {
    const char* text;
    int id;                                 // command; 0 for a separator or placeholder
    std::span<const MenuTemplate> submenu;  // not empty for an item that opens a submenu
};

// Menu 130: one top-level popup holding the Language submenu (with an empty placeholder), the
// Output format submenu, Convert each chapter, Font and About.
std::span<const MenuTemplate> LanguagePopupMenuTemplate();

}  // namespace tarvex
