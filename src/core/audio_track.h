// An audio track of a media file as the user chooses among them, and its one-line description.
// The conversion lists tracks with FFmpeg and the preview with its player; both describe them
// alike.
#pragma once

#include <string>

namespace tarvex {

struct AudioTrackInfo {
    int streamIndex = -1;  // the stream's index in the file
    std::string language;  // the container's language tag ("eng"), may be empty
    std::string title;     // may be empty
    std::string codec;     // FFmpeg's short codec name ("aac")
    int channels = 0;
    int sampleRate = 0;
};

// "2: ger, Commentary, aac, 2 ch, 48000 Hz": `number` counts the audio tracks from 1; empty parts
// are left out. The preview's menu and tarvex-convert --list-tracks show the tracks so.
inline std::string DescribeAudioTrack(const AudioTrackInfo& track, int number) {
    std::string text = std::to_string(number) + ":";
    const char* separator = " ";
    const auto add = [&](const std::string& part) {
        if (part.empty())
            return;
        text += separator + part;
        separator = ", ";
    };
    add(track.language);
    add(track.title);
    add(track.codec);
    if (track.channels > 0)
        add(std::to_string(track.channels) + " ch");
    if (track.sampleRate > 0)
        add(std::to_string(track.sampleRate) + " Hz");
    return text;
}

}  // namespace tarvex
