// Every identifier of the windows' texts, controls and commands, each defined here once. The
// texts that carry them are the rows of i18n/resource_table.h; the windows' templates use them in
// dialogs/dialog_templates.cpp. The names are the language files' keys where a key exists.
#pragma once

#include <cstdint>

namespace tarvex {

// ---- Dialogs and their controls ----------------------------------------------------------------

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_CONVERTER_DIALOG = 102;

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
// The program's name in the About box.
inline constexpr int IDD_PROGRAM_CAPTION = 1033;
inline constexpr int IDC_STATIC_VERSION = 1034;

// The captions of button 1000 as strings: Convert, and Stop while a conversion runs. Their texts
// come from the button keys of the DIALOG section.
inline constexpr int IDC_BUTTON_CONVERT_CAPTION = 117;
inline constexpr int IDC_BUTTON_STOP_CAPTION = 116;

// ---- Menus and commands ------------------------------------------------------------------------

inline constexpr int IDR_MENU_LANGUAGE_POPUP = 130;

// A submenu has no command: its text is keyed by its menu's identifier times 65536 plus its place
// among the menu's submenus, counted depth-first from 0.
constexpr std::uint32_t PopupKey(std::uint32_t menuId, std::uint32_t ordinal) {
    return (menuId & 0xFFFFu) * 0x10000u + ordinal;
}
inline constexpr std::uint32_t kLanguagePopupKey = PopupKey(IDR_MENU_LANGUAGE_POPUP, 0);
inline constexpr std::uint32_t kOutputFormatPopupKey = PopupKey(IDR_MENU_LANGUAGE_POPUP, 1);
inline constexpr std::uint32_t kRecentFilesPopupKey = PopupKey(IDR_MENU_LANGUAGE_POPUP, 2);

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
// The Recent files submenu: its item while no file was opened, and one command per file, newest
// first.
inline constexpr int IDM_RECENT_NONE = 32806;
inline constexpr int IDM_RECENT_FIRST = 32810;
inline constexpr int IDM_RECENT_LAST = 32819;
// One command per language of the catalogue.
inline constexpr int IDM_LANGUAGE_FIRST = 45400;
inline constexpr int IDM_LANGUAGE_LAST = 46399;

// ---- Strings -----------------------------------------------------------------------------------

// Built in, named by no language file.
inline constexpr std::uint32_t IDS_ABOUTBOX = 101;
inline constexpr std::uint32_t IDS_MESSAGE_UNKNOWN_ERROR = 109;
inline constexpr std::uint32_t IDS_OUTPUT_FILE = 111;

inline constexpr std::uint32_t IDS_LANGUAGE_IN_ENGLISH = 102;
inline constexpr std::uint32_t IDS_MESSAGE_ERROR = 105;
inline constexpr std::uint32_t IDS_MESSAGE_WARNING = 108;
inline constexpr std::uint32_t IDS_MESSAGE_BROWSE_CAPTION = 110;
inline constexpr std::uint32_t IDS_MESSAGE_OPEN_FILE = 112;
inline constexpr std::uint32_t IDS_MESSAGE_CONVERT = 113;
inline constexpr std::uint32_t IDS_MESSAGE_NOT_OPEN_FILE = 114;
inline constexpr std::uint32_t IDS_MESSAGE_NO_DURATION = 115;
inline constexpr std::uint32_t IDS_MESSAGE_FILE_EXIST = 118;
inline constexpr std::uint32_t IDS_MESSAGE_STOP_CONVERT = 121;
inline constexpr std::uint32_t IDS_MESSAGE_RESTART_PROGRAM = 122;
inline constexpr std::uint32_t IDS_MESSAGE_SAME_FILE = 123;
inline constexpr std::uint32_t IDS_MESSAGE_NOT_WAV_FILE = 124;
// The line after a conversion: %1 the length written, %2 the output path.
inline constexpr std::uint32_t IDS_MESSAGE_CONVERT_DONE = 125;
inline constexpr std::uint32_t IDS_MESSAGE_CONVERT_STOPPED = 126;
inline constexpr std::uint32_t IDS_MESSAGE_OPEN_FOLDER = 127;
// While a file is opened: the info line (%1 the file's name) and the mark after the title.
inline constexpr std::uint32_t IDS_MESSAGE_OPENING = 128;
inline constexpr std::uint32_t IDS_MESSAGE_OPENING_TITLE = 129;
// Added to the question before replacing a file that no trash can take.
inline constexpr std::uint32_t IDS_MESSAGE_NO_TRASH = 130;
// Added to the question before a batch replaces several files: %1 how many besides the one named.
inline constexpr std::uint32_t IDS_MESSAGE_MORE_FILES = 131;
// The line after a row of files: %1 files written of %2, %3 the folder; the file of a stop.
inline constexpr std::uint32_t IDS_MESSAGE_BATCH_DONE = 132;
inline constexpr std::uint32_t IDS_MESSAGE_BATCH_STOPPED = 133;
inline constexpr std::uint32_t IDS_MESSAGE_BATCH_IN_HAND = 134;

// The timeline under the slider.
inline constexpr std::uint32_t IDS_TIMELINE_START_FIELD = 150;
inline constexpr std::uint32_t IDS_TIMELINE_END_FIELD = 151;
inline constexpr std::uint32_t IDS_TIMELINE_PLAY_SELECTION = 152;
inline constexpr std::uint32_t IDS_TIMELINE_PLAY_AROUND_START = 153;
inline constexpr std::uint32_t IDS_TIMELINE_PLAY_AROUND_END = 154;
inline constexpr std::uint32_t IDS_TIMELINE_FIT = 155;
inline constexpr std::uint32_t IDS_TIMELINE_ZOOM_START = 156;
inline constexpr std::uint32_t IDS_TIMELINE_ZOOM_END = 157;
inline constexpr std::uint32_t IDS_TIMELINE_BAD_TIME = 158;
inline constexpr std::uint32_t IDS_TIMELINE_PAST_END = 159;
inline constexpr std::uint32_t IDS_TIMELINE_START_AFTER_END = 160;
inline constexpr std::uint32_t IDS_TIMELINE_NO_WAVEFORM = 161;

// What a screen reader hears: the names of controls whose own text does not say what they are,
// the timeline's spoken summary, and the key hints.
inline constexpr std::uint32_t IDS_ACCESS_SLIDER = 170;
inline constexpr std::uint32_t IDS_ACCESS_PROGRESS = 171;
inline constexpr std::uint32_t IDS_ACCESS_MEDIA_INFO = 172;
inline constexpr std::uint32_t IDS_ACCESS_STATUS = 173;
inline constexpr std::uint32_t IDS_ACCESS_TIMELINE = 174;
inline constexpr std::uint32_t IDS_ACCESS_TIMELINE_KEYS = 175;
// %1 the start mark, %2 the end mark, %3 the selection's length, %4 the playhead.
inline constexpr std::uint32_t IDS_ACCESS_TIMELINE_VALUE = 176;
inline constexpr std::uint32_t IDS_ACCESS_PREVIEW_KEYS = 177;
// Tooltips: %1 the key's name.
inline constexpr std::uint32_t IDS_KEY_IN_PREVIEW = 178;
inline constexpr std::uint32_t IDS_KEY_ON_TIMELINE = 179;
inline constexpr std::uint32_t IDS_KEY_IN_WINDOW = 180;
// Announced state changes: %1 the file.
inline constexpr std::uint32_t IDS_MESSAGE_OPENED = 181;
inline constexpr std::uint32_t IDS_MESSAGE_CONVERTING = 182;
inline constexpr std::uint32_t IDS_MESSAGE_CONVERT_FAILED = 183;
// The strip inside the timeline.
inline constexpr std::uint32_t IDS_ACCESS_WAVEFORM = 184;

// The segment list under the timeline: its buttons and columns, and the default name of a
// segment (%1 its number).
inline constexpr std::uint32_t IDS_SEGMENT_ADD = 200;
inline constexpr std::uint32_t IDS_SEGMENT_REMOVE = 201;
inline constexpr std::uint32_t IDS_SEGMENT_NAME = 202;
inline constexpr std::uint32_t IDS_SEGMENT_START = 203;
inline constexpr std::uint32_t IDS_SEGMENT_END = 204;
inline constexpr std::uint32_t IDS_SEGMENT_DEFAULT_NAME = 205;
// The list's name for a screen reader.
inline constexpr std::uint32_t IDS_SEGMENT_LIST = 206;
// The label files' filter in the file dialogs, and what is said when one cannot be read (the
// file and the reader's words follow) or written, or holds labels of no range of the file (%1
// how many).
inline constexpr std::uint32_t IDS_SEGMENT_LABEL_FILTER = 207;
inline constexpr std::uint32_t IDS_SEGMENT_LABEL_UNREADABLE = 208;
inline constexpr std::uint32_t IDS_SEGMENT_LABEL_UNWRITTEN = 209;
inline constexpr std::uint32_t IDS_SEGMENT_LABELS_SKIPPED = 210;
// A recent file that is gone: %1 its path.
inline constexpr std::uint32_t IDS_MESSAGE_RECENT_GONE = 211;

}  // namespace tarvex
