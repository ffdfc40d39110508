/*
 * Ties the numbers of the spoken names, key hints and announcements to their language file keys,
 * and supplies the English for them. LanguageFileKeys in builtin_tables.cpp copies the name table
 * into the full key list, while BuiltInString falls through to the lookup here for numbers it does
 * not handle itself.
 */
#include "i18n/access_texts.h"

namespace tarvex {

// The array's size is fixed in the header as well, so a new row means changing 16 in both places.
// A new IDS row also needs a case below to have English here.
const std::array<ResourceNameEntry, 16> kAccessTextNames = {{
    // The menu item that opens the page of keys.
    {32790, "IDM_KEYS"},
    {IDS_ACCESS_SLIDER, "IDS_ACCESS_SLIDER"},
    {IDS_ACCESS_PROGRESS, "IDS_ACCESS_PROGRESS"},
    {IDS_ACCESS_MEDIA_INFO, "IDS_ACCESS_MEDIA_INFO"},
    {IDS_ACCESS_STATUS, "IDS_ACCESS_STATUS"},
    {IDS_ACCESS_TIMELINE, "IDS_ACCESS_TIMELINE"},
    {IDS_ACCESS_WAVEFORM, "IDS_ACCESS_WAVEFORM"},
    {IDS_ACCESS_TIMELINE_KEYS, "IDS_ACCESS_TIMELINE_KEYS"},
    {IDS_ACCESS_TIMELINE_VALUE, "IDS_ACCESS_TIMELINE_VALUE"},
    {IDS_ACCESS_PREVIEW_KEYS, "IDS_ACCESS_PREVIEW_KEYS"},
    {IDS_KEY_IN_PREVIEW, "IDS_KEY_IN_PREVIEW"},
    {IDS_KEY_ON_TIMELINE, "IDS_KEY_ON_TIMELINE"},
    {IDS_KEY_IN_WINDOW, "IDS_KEY_IN_WINDOW"},
    {IDS_MESSAGE_OPENED, "IDS_MESSAGE_OPENED"},
    {IDS_MESSAGE_CONVERTING, "IDS_MESSAGE_CONVERTING"},
    {IDS_MESSAGE_CONVERT_FAILED, "IDS_MESSAGE_CONVERT_FAILED"},
}};

// Returns a literal that lives as long as the program, or null for an unlisted number. 32790 is
// one of those: it has a key above but no English here.
const char* BuiltInAccessString(std::uint32_t id) {
    switch (id) {
        case IDS_ACCESS_SLIDER:
            return "Position in the file";
        case IDS_ACCESS_PROGRESS:
            return "Conversion progress";
        case IDS_ACCESS_MEDIA_INFO:
            return "Open file and position";
        case IDS_ACCESS_STATUS:
            return "Status";
        case IDS_ACCESS_TIMELINE:
            return "Timeline";
        case IDS_ACCESS_WAVEFORM:
            return "Waveform and marks";
        case IDS_ACCESS_TIMELINE_KEYS:
            // The two literals join into one string, hence the space before the first closing
            // quote. The keys are written out, so a changed key binding needs a changed text.
            return "The waveform between the marks. [ and ] choose the start or the end mark, "
                   "Left and Right move it, P plays the selection, + and - zoom.";
        case IDS_ACCESS_TIMELINE_VALUE:
            return "Start %1, end %2, selection %3, position %4";
        case IDS_ACCESS_PREVIEW_KEYS:
            return "Space plays or pauses, Left and Right seek, comma and period step a frame, "
                   "I and O set the marks, F switches full screen.";
        case IDS_KEY_IN_PREVIEW:
            return "Key in the preview window: %1";
        case IDS_KEY_ON_TIMELINE:
            return "Key on the waveform: %1";
        case IDS_KEY_IN_WINDOW:
            return "Key: %1";
        case IDS_MESSAGE_OPENED:
            return "Opened: %1";
        case IDS_MESSAGE_CONVERTING:
            return "Converting to %1 ...";
        case IDS_MESSAGE_CONVERT_FAILED:
            return "The conversion failed.";
        default:
            return nullptr;
    }
}

}  // namespace tarvex
