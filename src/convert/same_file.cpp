/*
 * Compares what stat finds behind the two paths; the device is needed too, as inode numbers repeat
 * between file systems.
 */
#include "convert/same_file.h"

#include <sys/stat.h>

namespace tarvex {

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace tarvex
