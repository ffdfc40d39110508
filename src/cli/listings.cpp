#include "cli/listings.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "convert/clock_text.h"
#include "convert/conversion.h"

namespace tarvex::cli {

namespace {

// "HH:MM:SS.fff" of a media time, for listings.
std::string ListingTime(MediaTime time) {
    const MediaTime milliseconds = std::max<MediaTime>(time, 0) / (kUnitsPerSecond / 1000);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(milliseconds % 1000));
    return FormatClockText(milliseconds / 1000) + fraction;
}

}  // namespace

int ListChapterLines(const std::vector<Chapter>& chapters) {
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        // A title is the file's: its control characters would reach the terminal (a title that
        // sets the window's name, clears the screen, or ends the line) and are shown escaped.
        std::printf("%zu: %s-%s %s\n", i + 1, ListingTime(chapters[i].start).c_str(),
                    ListingTime(chapters[i].end).c_str(), PrintableName(chapters[i].title).c_str());
    }
    return 0;
}

int ListTracks(const std::vector<AudioTrackInfo>& tracks, int defaultIndex) {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const bool isDefault = tracks[i].streamIndex == defaultIndex;
        std::printf("%s%s\n",
                    PrintableName(DescribeAudioTrack(tracks[i], static_cast<int>(i) + 1)).c_str(),
                    isDefault ? "  (default)" : "");
    }
    return 0;
}

}  // namespace tarvex::cli
