#include "dialogs/dialog_templates.h"

namespace tarvex {
namespace {

using enum ControlKind;

constexpr ControlTemplate kConverterControls[] = {
    {IDCANCEL, "IDCANCEL", PushButton, "Exit", 286, 129, 6, 14},
    {IDC_STATIC_MEDIA_INFO, "IDC_STATIC_MEDIA_INFO", Static, "", 109, 9, 180, 14},
    {IDC_BUTTON_CONVERT, "IDC_BUTTON_CONVERT", PushButton, "Convert", 7, 129, 100, 14},
    {IDC_STATIC_INPUT_FILE, "IDC_STATIC_INPUT_FILE", PushButton, "Open Media File", 7, 7, 100, 14},
    {IDC_SLIDER_POSITION, "IDC_SLIDER_POSITION", Trackbar, "", 7, 28, 285, 15},
    {IDC_BUTTON_START_TIME, "IDC_BUTTON_START_TIME", PushButton, "Start Time", 7, 78, 66, 14},
    {IDC_BUTTON_END_TIME, "IDC_BUTTON_END_TIME", PushButton, "End Time", 150, 78, 66, 14},
    {IDC_BUTTON_PLAY, "IDC_BUTTON_PLAY", PushButton, "Play", 7, 52, 66, 14},
    {IDC_BUTTON_PAUSE, "IDC_BUTTON_PAUSE", PushButton, "Pause", 101, 52, 66, 14},
    {IDC_BUTTON_STOP, "IDC_BUTTON_STOP", PushButton, "Stop", 196, 52, 66, 14},
    {IDC_STATIC_START_TIME, "IDC_STATIC_START_TIME", Static, "", 80, 78, 40, 14,
     kStyleCenter | kStyleVCenter | kStyleSunken},
    {IDC_STATIC_END_TIME, "IDC_STATIC_END_TIME", Static, "", 219, 78, 40, 14,
     kStyleCenter | kStyleVCenter | kStyleSunken},
    {IDC_BUTTON_CLOSE, "IDC_BUTTON_CLOSE", PushButton, "Close ", 280, 151, 12, 14},
    {IDC_STATIC_OUTPUT_FILE, "IDC_STATIC_OUTPUT_FILE", Static, "Output File:", 7, 107, 66, 14,
     kStyleVCenter},
    {IDC_EDIT_OUTPUT_FILE, "IDC_EDIT_OUTPUT_FILE", Edit, "", 76, 109, 150, 14},
    {IDC_BUTTON_BROWSE, "IDC_BUTTON_BROWSE", PushButton, "Browse", 226, 109, 66, 14},
    {IDC_BUTTON_HELP, "IDC_BUTTON_HELP", PushButton, "Help", 196, 129, 66, 14},
    {IDC_BUTTON_HOMEPAGE, "IDC_BUTTON_HOMEPAGE", PushButton, "Homepage", 101, 155, 66, 14},
    {IDC_PROGRESS_CONVERT, "IDC_PROGRESS_CONVERT", Progress, "", 7, 178, 285, 9},
    {IDC_BUTTON_ABOUT, "IDC_BUTTON_ABOUT", PushButton, "About", 196, 155, 66, 14},
};

constexpr ControlTemplate kAboutControls[] = {
    {-1, "IDC_STATIC_ICON", Icon, "", 11, 17, 21, 20},
    {IDD_PROGRAM_CAPTION, "IDD_PROGRAM_CAPTION", Static, "Tarvex", 38, 10, 167, 14, kStyleNoPrefix},
    {-1, "IDC_STATIC_NOTICE", Static, "", 38, 46, 166, 14},
    {IDOK, "IDOK", DefPushButton, "OK", 73, 105, 66, 14},
    {-1, "IDC_STATIC_WEBSITE", Static, "Website: ", 38, 64, 163, 14},
    {-1, "IDC_STATIC_SUPPORT", Static, "Support: ", 38, 82, 165, 14},
    {IDC_STATIC_VERSION, "IDC_STATIC_VERSION", Static, "Version 1.2", 38, 28, 166, 14},
};

constexpr DialogTemplate kConverterDialog{
    IDD_CONVERTER_DIALOG, "Tarvex", "MS Sans Serif", 8, 299, 194, kConverterControls};
constexpr DialogTemplate kAboutDialog{IDD_ABOUTBOX, "About", "MS Sans Serif", 8,
                                      212,          126,     kAboutControls};

constexpr MenuTemplate kLanguagePlaceholder[] = {{"", 0, {}}};
constexpr MenuTemplate kSeparator = {"", 0, {}};
constexpr MenuTemplate kOutputFormatItems[] = {
    {"Depth as the source", IDM_BITS_SOURCE, {}},
    {"16-bit", IDM_BITS_16, {}},
    {"24-bit", IDM_BITS_24, {}},
    {"32-bit float", IDM_BITS_32F, {}},
    kSeparator,
    {"Sample rate as the source", IDM_RATE_SOURCE, {}},
    {"44100 Hz", IDM_RATE_44100, {}},
    {"48000 Hz", IDM_RATE_48000, {}},
    kSeparator,
    {"Channels as the source", IDM_CHANNELS_SOURCE, {}},
    {"Stereo", IDM_CHANNELS_STEREO, {}},
    {"Mono", IDM_CHANNELS_MONO, {}},
    kSeparator,
    {"Marks in the file (cue points, bext)", IDM_OUTPUT_MARKERS, {}},
};
constexpr MenuTemplate kRecentFilesItems[] = {{"No file opened yet", IDM_RECENT_NONE, {}}};
constexpr MenuTemplate kPopupItems[] = {
    {"Language", 0, kLanguagePlaceholder},
    {"Output format", 0, kOutputFormatItems},
    {"Recent files", 0, kRecentFilesItems},
    {"Convert each chapter...", IDM_CONVERT_CHAPTERS, {}},
    {"Chapters as segments", IDM_CHAPTERS_AS_SEGMENTS, {}},
    {"Convert each segment...", IDM_CONVERT_SEGMENTS, {}},
    {"Convert segments joined", IDM_CONVERT_SEGMENTS_JOINED, {}},
    {"Import segments from a label file...", IDM_IMPORT_LABELS, {}},
    {"Export segments to a label file...", IDM_EXPORT_LABELS, {}},
    {"Font", IDM_POPUPMENU_FONT, {}},
    {"Keys", IDM_KEYS, {}},
    {"About", IDM_ABOUT, {}},
};
constexpr MenuTemplate kLanguagePopupMenu[] = {{"PopupMenu", 0, kPopupItems}};

}  // namespace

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
