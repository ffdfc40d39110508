// What the range tables share: a range of a file converted as 16-bit samples through one stream
// in one piece, as the exact range seek gives it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "convert/audio_stream.h"
#include "convert/extract_audio.h"
#include "support/media_fixture.h"

namespace tarvex::test {

struct QuietObserver final : ConversionObserver {
    void SetProgress(int) override {}
};

// [start, end) of `input` written to `output` and read back; `format` gets the stream's format
// when given. An empty file where the stream does not open.
inline WavFile ConvertRange(const std::string& input, MediaTime start, MediaTime end,
                            const std::string& output, PcmFormat* format = nullptr) {
    std::unique_ptr<AudioSource> stream;
    EXPECT_EQ(OpenAudioStream(input, stream, -1, nullptr, {SampleDepth::Int16}).result,
              ConversionResult::Done);
    if (!stream)
        return {};
    if (format != nullptr)
        *format = stream->GetFormat();
    std::atomic<bool> stop{false};
    QuietObserver observer;
    EXPECT_EQ(ExtractAudio(*stream, {input, start, end, output}, stop, observer).result,
              ConversionResult::Done);
    return ReadWav(output);
}

}  // namespace tarvex::test
