// The windows' texts in one table: for each text its identifier, the language file's key that
// translates it, and its English. The language loader reads every key here; the dialog and menu
// templates take their English from here; the built-in messages are the English of the rows asked
// for by identifier. A new text is one row here (its identifier in i18n/resource_ids.h), its key
// in the shipped language files and help/Translating.htm (the tests hold both to this table), and
// its use.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "i18n/resource_ids.h"

namespace tarvex {

// The section of a language file a key is read from.
enum class TextSection { Menu, Dialog, String };

// The section of a key: "IDS" STRING, "IDM" and "IDR" MENU, "IDD" and "IDC" DIALOG.
TextSection SectionOfKey(std::string_view key);

// The section's name as a language file spells it.
const char* SectionName(TextSection section);

// What a row's English is for.
enum class TextUse : std::uint8_t {
    Caption,  // a template's control, dialog or menu item is built with it
    Message,  // the program asks for it by identifier; it stands in where the language has none
};

struct ResourceNameEntry {
    std::uint32_t id = 0;         // dialog, control, menu command, popup key or string
    const char* key = nullptr;    // its first three letters give the section; nullptr: none
    const char* english = "";
    TextUse use = TextUse::Message;
};

constexpr ResourceNameEntry CaptionText(std::uint32_t id, const char* key, const char* english) {
    return {id, key, english, TextUse::Caption};
}
constexpr ResourceNameEntry MessageText(std::uint32_t id, const char* key, const char* english) {
    return {id, key, english, TextUse::Message};
}

// The rows in the order a language file is read, in the parts in which they came: the first
// windows' keys, the timeline's, the screen reader's, and the segment list's with the Recent files
// submenu. One key may serve several identifiers.
inline constexpr std::array kResourceNames = std::to_array<ResourceNameEntry>({
    CaptionText(IDM_ABOUT, "IDM_ABOUT", "About"),
    CaptionText(kLanguagePopupKey, "IDM_SELECT_LANGUAGE", "Language"),
    CaptionText(IDM_POPUPMENU_FONT, "IDM_POPUPMENU_FONT", "Font"),
    CaptionText(IDD_ABOUTBOX, "IDD_PROGRAM_CAPTION", "About"),
    CaptionText(IDD_PROGRAM_CAPTION, "IDD_PROGRAM_CAPTION", "Tarvex"),
    CaptionText(IDC_STATIC_INPUT_FILE, "IDC_STATIC_INPUT_FILE", "Open Media File"),
    CaptionText(IDC_BUTTON_BROWSE, "IDC_BUTTON_BROWSE", "Browse"),
    CaptionText(IDC_STATIC_OUTPUT_FILE, "IDC_STATIC_OUTPUT_FILE", "Output File:"),
    CaptionText(IDC_BUTTON_HELP, "IDC_BUTTON_HELP", "Help"),
    CaptionText(IDC_BUTTON_HOMEPAGE, "IDC_BUTTON_HOMEPAGE", "Homepage"),
    CaptionText(IDC_BUTTON_ABOUT, "IDC_BUTTON_ABOUT", "About"),
    CaptionText(IDD_CONVERTER_DIALOG, "IDD_PROGRAM_CAPTION", "Tarvex"),
    CaptionText(IDC_BUTTON_CONVERT, "IDC_BUTTON_CONVERT", "Convert"),
    CaptionText(IDC_BUTTON_PLAY, "IDC_BUTTON_PLAY", "Play"),
    CaptionText(IDC_BUTTON_PAUSE, "IDC_BUTTON_PAUSE", "Pause"),
    CaptionText(IDC_BUTTON_STOP, "IDC_BUTTON_STOP", "Stop"),
    CaptionText(IDC_BUTTON_START_TIME, "IDC_BUTTON_START_TIME", "Start Time"),
    CaptionText(IDC_BUTTON_END_TIME, "IDC_BUTTON_END_TIME", "End Time"),
    MessageText(IDS_LANGUAGE_IN_ENGLISH, "IDS_LANGUAGE_IN_ENGLISH", "English"),
    MessageText(IDS_MESSAGE_OPEN_FILE, "IDS_MESSAGE_OPEN_FILE", "Open a media file"),
    MessageText(IDS_MESSAGE_CONVERT, "IDS_MESSAGE_CONVERT", "Convert"),
    MessageText(IDS_MESSAGE_NOT_OPEN_FILE, "IDS_MESSAGE_NOT_OPEN_FILE",
                "Cannot open the file. You need to install appropriate decoders. Or the file is "
                "corrupt."),
    MessageText(IDS_MESSAGE_NO_DURATION, "IDS_MESSAGE_NO_DURATION",
                "Can not get the duration of the clip!"),
    MessageText(IDC_BUTTON_CONVERT_CAPTION, "IDC_BUTTON_CONVERT", "Convert"),
    MessageText(IDC_BUTTON_STOP_CAPTION, "IDC_BUTTON_STOP", "Stop"),
    MessageText(IDS_MESSAGE_FILE_EXIST, "IDS_MESSAGE_FILE_EXIST",
                "exists. Do you want to replace it?"),
    MessageText(IDS_MESSAGE_STOP_CONVERT, "IDS_MESSAGE_STOP_CONVERT",
                "Please first stop converting"),
    MessageText(IDS_MESSAGE_RESTART_PROGRAM, "IDS_MESSAGE_RESTART_PROGRAM",
                "Please restart the program"),
    MessageText(IDS_MESSAGE_BROWSE_CAPTION, "IDS_MESSAGE_BROWSE_CAPTION",
                "Select Output File Name"),
    MessageText(IDS_MESSAGE_ERROR, "IDS_MESSAGE_ERROR", "Error"),
    MessageText(IDS_MESSAGE_WARNING, "IDS_MESSAGE_WARNING", "Warning"),
    MessageText(IDS_MESSAGE_SAME_FILE, "IDS_MESSAGE_SAME_FILE",
                "is the open media file itself. Choose another output file."),
    MessageText(IDS_MESSAGE_NOT_WAV_FILE, "IDS_MESSAGE_NOT_WAV_FILE",
                "is not a WAV file. Do you want to replace it?"),
    MessageText(IDS_MESSAGE_CONVERT_DONE, "IDS_MESSAGE_CONVERT_DONE",
                "Finished: %1 written to %2"),
    MessageText(IDS_MESSAGE_CONVERT_STOPPED, "IDS_MESSAGE_CONVERT_STOPPED",
                "Stopped: %1 written to %2"),
    MessageText(IDS_MESSAGE_OPEN_FOLDER, "IDS_MESSAGE_OPEN_FOLDER", "Open folder"),
    CaptionText(kOutputFormatPopupKey, "IDM_OUTPUT_FORMAT", "Output format"),
    CaptionText(IDM_BITS_SOURCE, "IDM_BITS_SOURCE", "Depth as the source"),
    CaptionText(IDM_BITS_16, "IDM_BITS_16", "16-bit"),
    CaptionText(IDM_BITS_24, "IDM_BITS_24", "24-bit"),
    CaptionText(IDM_BITS_32F, "IDM_BITS_32F", "32-bit float"),
    CaptionText(IDM_RATE_SOURCE, "IDM_RATE_SOURCE", "Sample rate as the source"),
    CaptionText(IDM_RATE_44100, "IDM_RATE_44100", "44100 Hz"),
    CaptionText(IDM_RATE_48000, "IDM_RATE_48000", "48000 Hz"),
    CaptionText(IDM_CHANNELS_SOURCE, "IDM_CHANNELS_SOURCE", "Channels as the source"),
    CaptionText(IDM_CHANNELS_STEREO, "IDM_CHANNELS_STEREO", "Stereo"),
    CaptionText(IDM_CHANNELS_MONO, "IDM_CHANNELS_MONO", "Mono"),
    CaptionText(IDM_CONVERT_CHAPTERS, "IDM_CONVERT_CHAPTERS", "Convert each chapter..."),
    MessageText(IDS_MESSAGE_OPENING, "IDS_MESSAGE_OPENING", "Opening %1 ..."),
    MessageText(IDS_MESSAGE_OPENING_TITLE, "IDS_MESSAGE_OPENING_TITLE", "(opening)"),
    CaptionText(IDM_OUTPUT_MARKERS, "IDM_OUTPUT_MARKERS", "Marks in the file (cue points, bext)"),
    MessageText(IDS_MESSAGE_NO_TRASH, "IDS_MESSAGE_NO_TRASH",
                "No trash can take the old file on this disk: replacing it cannot be undone."),
    MessageText(IDS_MESSAGE_MORE_FILES, "IDS_MESSAGE_MORE_FILES",
                "Other files of this row in the folder that would be replaced too: %1"),
    MessageText(IDS_MESSAGE_BATCH_DONE, "IDS_MESSAGE_BATCH_DONE",
                "Finished: %1 of %2 files written to %3."),
    MessageText(IDS_MESSAGE_BATCH_STOPPED, "IDS_MESSAGE_BATCH_STOPPED",
                "Stopped: %1 of %2 files written to %3."),
    MessageText(IDS_MESSAGE_BATCH_IN_HAND, "IDS_MESSAGE_BATCH_IN_HAND",
                "%1 holds the audio converted until the stop."),
});

inline constexpr std::array kTimelineTextNames = std::to_array<ResourceNameEntry>({
    MessageText(IDS_TIMELINE_START_FIELD, "IDS_TIMELINE_START_FIELD", "Start:"),
    MessageText(IDS_TIMELINE_END_FIELD, "IDS_TIMELINE_END_FIELD", "End:"),
    MessageText(IDS_TIMELINE_PLAY_SELECTION, "IDS_TIMELINE_PLAY_SELECTION", "Play selection"),
    MessageText(IDS_TIMELINE_PLAY_AROUND_START, "IDS_TIMELINE_PLAY_AROUND_START",
                "Play around start"),
    MessageText(IDS_TIMELINE_PLAY_AROUND_END, "IDS_TIMELINE_PLAY_AROUND_END", "Play around end"),
    MessageText(IDS_TIMELINE_FIT, "IDS_TIMELINE_FIT", "Show the whole file"),
    MessageText(IDS_TIMELINE_ZOOM_START, "IDS_TIMELINE_ZOOM_START", "Zoom to the start mark"),
    MessageText(IDS_TIMELINE_ZOOM_END, "IDS_TIMELINE_ZOOM_END", "Zoom to the end mark"),
    MessageText(IDS_TIMELINE_BAD_TIME, "IDS_TIMELINE_BAD_TIME",
                "Not a time. Type hh:mm:ss.mmm or seconds (12.5)."),
    MessageText(IDS_TIMELINE_PAST_END, "IDS_TIMELINE_PAST_END",
                "This time lies past the end of the file:"),
    MessageText(IDS_TIMELINE_START_AFTER_END, "IDS_TIMELINE_START_AFTER_END",
                "The start must lie before the end."),
    MessageText(IDS_TIMELINE_NO_WAVEFORM, "IDS_TIMELINE_NO_WAVEFORM", "No waveform:"),
});

inline constexpr std::array kAccessTextNames = std::to_array<ResourceNameEntry>({
    CaptionText(IDM_KEYS, "IDM_KEYS", "Keys"),
    MessageText(IDS_ACCESS_SLIDER, "IDS_ACCESS_SLIDER", "Position in the file"),
    MessageText(IDS_ACCESS_PROGRESS, "IDS_ACCESS_PROGRESS", "Conversion progress"),
    MessageText(IDS_ACCESS_MEDIA_INFO, "IDS_ACCESS_MEDIA_INFO", "Open file and position"),
    MessageText(IDS_ACCESS_STATUS, "IDS_ACCESS_STATUS", "Status"),
    MessageText(IDS_ACCESS_TIMELINE, "IDS_ACCESS_TIMELINE", "Timeline"),
    MessageText(IDS_ACCESS_WAVEFORM, "IDS_ACCESS_WAVEFORM", "Waveform and marks"),
    MessageText(IDS_ACCESS_TIMELINE_KEYS, "IDS_ACCESS_TIMELINE_KEYS",
                "The waveform between the marks. [ and ] choose the start or the end mark, Left "
                "and Right move it, P plays the selection, + and - zoom."),
    MessageText(IDS_ACCESS_TIMELINE_VALUE, "IDS_ACCESS_TIMELINE_VALUE",
                "Start %1, end %2, selection %3, position %4"),
    MessageText(IDS_ACCESS_PREVIEW_KEYS, "IDS_ACCESS_PREVIEW_KEYS",
                "Space plays or pauses, Left and Right seek, comma and period step a frame, I and "
                "O set the marks, F switches full screen."),
    MessageText(IDS_KEY_IN_PREVIEW, "IDS_KEY_IN_PREVIEW", "Key in the preview window: %1"),
    MessageText(IDS_KEY_ON_TIMELINE, "IDS_KEY_ON_TIMELINE", "Key on the waveform: %1"),
    MessageText(IDS_KEY_IN_WINDOW, "IDS_KEY_IN_WINDOW", "Key: %1"),
    MessageText(IDS_MESSAGE_OPENED, "IDS_MESSAGE_OPENED", "Opened: %1"),
    MessageText(IDS_MESSAGE_CONVERTING, "IDS_MESSAGE_CONVERTING", "Converting to %1 ..."),
    MessageText(IDS_MESSAGE_CONVERT_FAILED, "IDS_MESSAGE_CONVERT_FAILED", "The conversion failed."),
});

inline constexpr std::array kSegmentTextNames = std::to_array<ResourceNameEntry>({
    MessageText(IDS_SEGMENT_ADD, "IDS_SEGMENT_ADD", "Add segment"),
    MessageText(IDS_SEGMENT_REMOVE, "IDS_SEGMENT_REMOVE", "Remove segment"),
    MessageText(IDS_SEGMENT_NAME, "IDS_SEGMENT_NAME", "Name"),
    MessageText(IDS_SEGMENT_START, "IDS_SEGMENT_START", "Start"),
    MessageText(IDS_SEGMENT_END, "IDS_SEGMENT_END", "End"),
    MessageText(IDS_SEGMENT_DEFAULT_NAME, "IDS_SEGMENT_DEFAULT_NAME", "Segment %1"),
    MessageText(IDS_SEGMENT_LIST, "IDS_SEGMENT_LIST", "Segments"),
    MessageText(IDS_SEGMENT_LABEL_FILTER, "IDS_SEGMENT_LABEL_FILTER", "Label files (*.txt)"),
    MessageText(IDS_SEGMENT_LABEL_UNREADABLE, "IDS_SEGMENT_LABEL_UNREADABLE",
                "The label file cannot be read:"),
    MessageText(IDS_SEGMENT_LABEL_UNWRITTEN, "IDS_SEGMENT_LABEL_UNWRITTEN",
                "The label file cannot be written:"),
    MessageText(IDS_SEGMENT_LABELS_SKIPPED, "IDS_SEGMENT_LABELS_SKIPPED",
                "Labels that hold no range of this file were left out: %1"),
    CaptionText(IDM_CONVERT_SEGMENTS, "IDM_CONVERT_SEGMENTS", "Convert each segment..."),
    CaptionText(IDM_CONVERT_SEGMENTS_JOINED, "IDM_CONVERT_SEGMENTS_JOINED",
                "Convert segments joined"),
    CaptionText(IDM_CHAPTERS_AS_SEGMENTS, "IDM_CHAPTERS_AS_SEGMENTS", "Chapters as segments"),
    CaptionText(IDM_IMPORT_LABELS, "IDM_IMPORT_LABELS", "Import segments from a label file..."),
    CaptionText(IDM_EXPORT_LABELS, "IDM_EXPORT_LABELS", "Export segments to a label file..."),
    CaptionText(kRecentFilesPopupKey, "IDM_RECENT_FILES", "Recent files"),
    CaptionText(IDM_RECENT_NONE, "IDM_RECENT_NONE", "No file opened yet"),
    MessageText(IDS_MESSAGE_RECENT_GONE, "IDS_MESSAGE_RECENT_GONE",
                "%1 is no longer there; it was taken off the recent files."),
});

// Messages that no language file translates.
inline constexpr std::array kEnglishOnlyTexts = std::to_array<ResourceNameEntry>({
    MessageText(IDS_ABOUTBOX, nullptr, "&About Tarvex"),
    MessageText(IDS_MESSAGE_UNKNOWN_ERROR, nullptr, "Unknown error"),
    MessageText(IDS_OUTPUT_FILE, nullptr, "Output file:"),
});

namespace resource_table_detail {
template <std::size_t... Sizes>
constexpr auto Join(const std::array<ResourceNameEntry, Sizes>&... parts) {
    std::array<ResourceNameEntry, (Sizes + ...)> rows{};
    auto next = rows.begin();
    ((next = std::copy(parts.begin(), parts.end(), next)), ...);
    return rows;
}
}  // namespace resource_table_detail

// Every row: the parts above in their order.
inline constexpr auto kResourceTable = resource_table_detail::Join(
    kResourceNames, kTimelineTextNames, kAccessTextNames, kSegmentTextNames, kEnglishOnlyTexts);

// Every row with a key, in the order a language file is read.
std::vector<ResourceNameEntry> LanguageFileKeys();

// The English a template's control, dialog or menu item of `section` with this identifier is
// built with; nullptr when no row gives it one.
const char* TemplateText(TextSection section, std::uint32_t id);

// The built-in English message string with this identifier, or nullptr when there is none.
const char* BuiltInString(std::uint32_t id);

}  // namespace tarvex
