/*
 * Maps option words to values and back. A single table serves both parsing and naming of depths,
 * so the two directions cannot disagree, while rates and channels share one matcher that yields 0
 * for "source" and the number itself for a listed choice. Matching is exact, and an unknown word
 * gives nullopt.
 */
#include "convert/output_format.h"

#include <array>
#include <utility>

namespace tarvex {
namespace {

constexpr std::array<std::pair<std::string_view, SampleDepth>, 4> kDepthWords = {{
    {"source", SampleDepth::Source},
    {"16", SampleDepth::Int16},
    {"24", SampleDepth::Int24},
    {"32f", SampleDepth::Float32},
}};

std::optional<int> ParseChoice(std::string_view word, std::initializer_list<int> allowed) {
    if (word == "source")
        return 0;
    for (const int value : allowed) {
        // Compared as text, so "044100" does not match 44100 and no input can overflow a number.
        if (word == std::to_string(value))
            return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<SampleDepth> ParseSampleDepth(std::string_view word) {
    for (const auto& [name, depth] : kDepthWords) {
        if (word == name)
            return depth;
    }
    return std::nullopt;
}

std::string SampleDepthWord(SampleDepth depth) {
    for (const auto& [name, value] : kDepthWords) {
        if (value == depth)
            return std::string(name);
    }
    return "source";
}

std::optional<int> ParseSampleRateChoice(std::string_view word) {
    return ParseChoice(word, {44100, 48000});
}

std::optional<int> ParseChannelChoice(std::string_view word) {
    return ParseChoice(word, {1, 2});
}

std::string ChoiceWord(int value) {
    return value == 0 ? "source" : std::to_string(value);
}

}  // namespace tarvex
