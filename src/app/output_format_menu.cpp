/*
 * Turns the command ids of the output format menu into an OutputFormat and back. Three tables pair
 * each id with a depth, rate or channel count, and the marking, describing and command functions
 * all search them, so an item and its value are tied in one place. The choice lives in the
 * settings as one word per key; no state is held here. FindMenuItem links the ids to the actions
 * of a menu.
 */
#include "app/output_format_menu.h"

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <array>

#include "convert/output_format.h"
#include "i18n/language_manager.h"
#include "settings/settings_store.h"
#include "dialogs/dialog_templates.h"

namespace tarvex {
namespace {

// The "as the source" item has to stay first in each table: DescribeChosenFormat leaves out
// whatever stands at the front.
constexpr std::array<std::pair<int, SampleDepth>, 4> kDepthItems = {{
    {IDM_BITS_SOURCE, SampleDepth::Source},
    {IDM_BITS_16, SampleDepth::Int16},
    {IDM_BITS_24, SampleDepth::Int24},
    {IDM_BITS_32F, SampleDepth::Float32},
}};
// 0 stands for the source's rate, the same value ReadOutputFormat falls back to.
constexpr std::array<std::pair<int, int>, 3> kRateItems = {{
    {IDM_RATE_SOURCE, 0},
    {IDM_RATE_44100, 44100},
    {IDM_RATE_48000, 48000},
}};
constexpr std::array<std::pair<int, int>, 3> kChannelItems = {{
    {IDM_CHANNELS_SOURCE, 0},
    {IDM_CHANNELS_STEREO, 2},
    {IDM_CHANNELS_MONO, 1},
}};

std::string Stored(const SettingsStore& settings, const char* key) {
    return settings.ReadString(kOptionSection, key, "source").toStdString();
}

// Every item of the group is set, not just the chosen one, so the earlier check mark goes away. A
// value outside the table, such as a rate of 96000, leaves the whole group unchecked.
template <typename Items, typename Value>
void MarkGroup(QMenu* menu, const Items& items, Value chosen) {
    for (const auto& [id, value] : items) {
        if (QAction* item = FindMenuItem(menu, id)) {
            item->setCheckable(true);
            item->setChecked(value == chosen);
        }
    }
}

}  // namespace

// Each key falls back on its own, so one unreadable word does not lose the other choices.
OutputFormat ReadOutputFormat(const SettingsStore& settings) {
    OutputFormat format;
    format.depth = ParseSampleDepth(Stored(settings, kOutputBitsKey)).value_or(SampleDepth::Source);
    format.sampleRate = ParseSampleRateChoice(Stored(settings, kOutputRateKey)).value_or(0);
    format.channels = ParseChannelChoice(Stored(settings, kOutputChannelsKey)).value_or(0);
    // Exactly "on" switches the marks on; any other text counts as off.
    format.markers = settings.ReadString(kOptionSection, kOutputMarkersKey, "off") == "on";
    return format;
}

void StoreOutputFormat(SettingsStore& settings, const OutputFormat& format) {
    settings.WriteString(kOptionSection, kOutputBitsKey,
                         QString::fromStdString(SampleDepthWord(format.depth)));
    settings.WriteString(kOptionSection, kOutputRateKey,
                         QString::fromStdString(ChoiceWord(format.sampleRate)));
    settings.WriteString(kOptionSection, kOutputChannelsKey,
                         QString::fromStdString(ChoiceWord(format.channels)));
    settings.WriteString(kOptionSection, kOutputMarkersKey,
                         format.markers ? QStringLiteral("on") : QStringLiteral("off"));
}

void MarkOutputFormatItems(QMenu* menu, const OutputFormat& format) {
    MarkGroup(menu, kDepthItems, format.depth);
    MarkGroup(menu, kRateItems, format.sampleRate);
    MarkGroup(menu, kChannelItems, format.channels);
    if (QAction* item = FindMenuItem(menu, IDM_OUTPUT_MARKERS)) {
        item->setCheckable(true);
        item->setChecked(format.markers);
    }
}

QString DescribeChosenFormat(const OutputFormat& format, const LanguageManager& language) {
    QStringList words;
    const auto add = [&](const auto& items, const auto& value) {
        for (const auto& [item, choice] : items) {
            // The first item of each group is "as the source", which says nothing of the file.
            if (choice == value && item != items.front().first) {
                // An empty text is skipped, or join would leave a stray comma.
                QString text = language.GetMenuText(static_cast<std::uint32_t>(item));
                if (!text.isEmpty())
                    words << text.remove('&');
            }
        }
    };
    add(kDepthItems, format.depth);
    add(kRateItems, format.sampleRate);
    add(kChannelItems, format.channels);
    return words.join(QStringLiteral(", "));
}

// Works on its own copy: with 24-bit mono chosen, IDM_RATE_48000 returns 24-bit mono at 48000 Hz.
// Storing and marking the result take separate calls to StoreOutputFormat and
// MarkOutputFormatItems.
std::optional<OutputFormat> ApplyOutputFormatCommand(int id, OutputFormat format) {
    for (const auto& [item, depth] : kDepthItems) {
        if (id == item) {
            format.depth = depth;
            return format;
        }
    }
    for (const auto& [item, rate] : kRateItems) {
        if (id == item) {
            format.sampleRate = rate;
            return format;
        }
    }
    for (const auto& [item, channels] : kChannelItems) {
        if (id == item) {
            format.channels = channels;
            return format;
        }
    }
    if (id == IDM_OUTPUT_MARKERS) {
        format.markers = !format.markers;
        return format;
    }
    return std::nullopt;
}

// Searches depth first and returns the first match. An entry that opens a submenu is searched
// through but never returned itself. An item without data reads as 0, so 0 cannot serve as a
// command id.
QAction* FindMenuItem(QMenu* menu, int id) {
    if (menu == nullptr)
        return nullptr;
    for (QAction* item : menu->actions()) {
        if (item->menu() != nullptr) {
            if (QAction* found = FindMenuItem(item->menu(), id))
                return found;
        } else if (!item->isSeparator() && item->data().toInt() == id) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace tarvex
