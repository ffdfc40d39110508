// The words that name output format choices: tarvex-convert's options and the window's stored
// settings use the same ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/pcm_format.h"

namespace tarvex {

// "source", "16", "24" or "32f".
std::optional<SampleDepth> ParseSampleDepth(std::string_view word);
std::string SampleDepthWord(SampleDepth depth);

// "source" (0), "44100" or "48000".
std::optional<int> ParseSampleRateChoice(std::string_view word);
// "source" (0), "1" or "2".
std::optional<int> ParseChannelChoice(std::string_view word);
// The word of a rate or channel choice: "source" for 0, the number otherwise.
std::string ChoiceWord(int value);

}  // namespace tarvex
