// Whether two paths name one file, whatever their spelling: converting onto the source would
// destroy it before a single sample is read.
#pragma once

#include <string>

namespace tarvex {

// True when both paths exist and lead to the same file (same device and inode), through
// symbolic links, hard links, "." and ".." segments alike. A path that does not exist names no
// file, so it is never the same as another.
bool IsSameFile(const std::string& first, const std::string& second);

}  // namespace tarvex
