// Chapters of a media file and the files a conversion of each chapter writes.
#pragma once

#include <string>
#include <vector>

#include "core/media_time.h"

namespace tarvex {

struct Chapter {
    MediaTime start = 0;  // media times, as the marks count them
    MediaTime end = 0;
    std::string title;  // as the file states it; may be empty
};

// The chapters of a range: those that overlap [start, end), cut to it.
std::vector<Chapter> ChaptersWithin(const std::vector<Chapter>& chapters, MediaTime start,
                                    MediaTime end);

// A title as the name of a file on any common file system: no folder separators, characters
// other systems refuse, control characters, leading or trailing dots and blanks; at most
// `maxBytes` bytes of UTF-8, cut between characters. Empty when nothing is left.
std::string SafeFileTitle(const std::string& title, std::size_t maxBytes);

// One file name per chapter, "NN - Title.wav", numbered from 1 in the chapters' order with at
// least two digits. A chapter without a usable title is named "NN - Chapter N.wav"; the numbers
// keep names apart when titles repeat.
std::vector<std::string> ChapterFileNames(const std::vector<Chapter>& chapters);

}  // namespace tarvex
