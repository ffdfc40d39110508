// The texts a screen reader hears and the key hints the windows show: the names of controls
// whose own text does not say what they are, the timeline's spoken summary, the state
// announcements, and the Keys item of the main window's menu.
#pragma once

#include <array>
#include <cstdint>

#include "i18n/resource_name.h"

namespace tarvex {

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

// Read after the timeline's keys.
extern const std::array<ResourceNameEntry, 16> kAccessTextNames;

// The built-in English text of one of these, or nullptr.
const char* BuiltInAccessString(std::uint32_t id);

}  // namespace tarvex
