/*
 * Ties the texts of the segment list and the Recent files submenu to their language file keys, and
 * supplies English for those that are asked for by identifier. The table gives only identifier and
 * key, while the lookup below it gives only identifier and English, so the two must be kept in
 * step by hand.
 */
#include "i18n/segment_texts.h"

namespace tarvex {

// The array's size is fixed at 19 here and in the header's declaration, so a new row changes both.
// A popup has no command identifier, so its key is made from menu and position: 130 * 65536 + 2 =
// 8519682, with positions counted from 0.
const std::array<ResourceNameEntry, 19> kSegmentTextNames = {{
    {IDS_SEGMENT_ADD, "IDS_SEGMENT_ADD"},
    {IDS_SEGMENT_REMOVE, "IDS_SEGMENT_REMOVE"},
    {IDS_SEGMENT_NAME, "IDS_SEGMENT_NAME"},
    {IDS_SEGMENT_START, "IDS_SEGMENT_START"},
    {IDS_SEGMENT_END, "IDS_SEGMENT_END"},
    {IDS_SEGMENT_DEFAULT_NAME, "IDS_SEGMENT_DEFAULT_NAME"},
    {IDS_SEGMENT_LIST, "IDS_SEGMENT_LIST"},
    {IDS_SEGMENT_LABEL_FILTER, "IDS_SEGMENT_LABEL_FILTER"},
    {IDS_SEGMENT_LABEL_UNREADABLE, "IDS_SEGMENT_LABEL_UNREADABLE"},
    {IDS_SEGMENT_LABEL_UNWRITTEN, "IDS_SEGMENT_LABEL_UNWRITTEN"},
    {IDS_SEGMENT_LABELS_SKIPPED, "IDS_SEGMENT_LABELS_SKIPPED"},
    // The right-click menu's items (ui/dialog_templates.h).
    {32801, "IDM_CONVERT_SEGMENTS"},
    {32802, "IDM_CONVERT_SEGMENTS_JOINED"},
    {32803, "IDM_CHAPTERS_AS_SEGMENTS"},
    {32804, "IDM_IMPORT_LABELS"},
    {32805, "IDM_EXPORT_LABELS"},
    // The Recent files submenu: the third popup of menu 130, and its item without files.
    {130u * 65536u + 2, "IDM_RECENT_FILES"},
    {32806, "IDM_RECENT_NONE"},
    {IDS_MESSAGE_RECENT_GONE, "IDS_MESSAGE_RECENT_GONE"},
}};

// Returns string literals, which the caller must not free; a %1 in them is still to be filled in.
const char* BuiltInSegmentString(std::uint32_t id) {
    switch (id) {
        case IDS_SEGMENT_ADD:
            return "Add segment";
        case IDS_SEGMENT_REMOVE:
            return "Remove segment";
        case IDS_SEGMENT_NAME:
            return "Name";
        case IDS_SEGMENT_START:
            return "Start";
        case IDS_SEGMENT_END:
            return "End";
        case IDS_SEGMENT_DEFAULT_NAME:
            return "Segment %1";
        case IDS_SEGMENT_LIST:
            return "Segments";
        case IDS_SEGMENT_LABEL_FILTER:
            return "Label files (*.txt)";
        case IDS_SEGMENT_LABEL_UNREADABLE:
            return "The label file cannot be read:";
        case IDS_SEGMENT_LABEL_UNWRITTEN:
            return "The label file cannot be written:";
        case IDS_SEGMENT_LABELS_SKIPPED:
            return "Labels that hold no range of this file were left out: %1";
        case IDS_MESSAGE_RECENT_GONE:
            return "%1 is no longer there; it was taken off the recent files.";
        // The menu items of the table above, such as 32801, end here too.
        default:
            return nullptr;
    }
}

}  // namespace tarvex
