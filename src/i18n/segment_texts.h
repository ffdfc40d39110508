// The texts of the segment list under the timeline: its buttons and columns, the default name of
// a segment, and what is said when a label file cannot be read or written; and those of the
// Recent files submenu.
#pragma once

#include <array>
#include <cstdint>

#include "i18n/resource_name.h"

namespace tarvex {

inline constexpr std::uint32_t IDS_SEGMENT_ADD = 200;
inline constexpr std::uint32_t IDS_SEGMENT_REMOVE = 201;
inline constexpr std::uint32_t IDS_SEGMENT_NAME = 202;
inline constexpr std::uint32_t IDS_SEGMENT_START = 203;
inline constexpr std::uint32_t IDS_SEGMENT_END = 204;
// %1 the segment's number.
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

// Read after the screen reader's keys, with the menu items of the list's commands.
extern const std::array<ResourceNameEntry, 19> kSegmentTextNames;

// The built-in English text of one of these, or nullptr.
const char* BuiltInSegmentString(std::uint32_t id);

}  // namespace tarvex
