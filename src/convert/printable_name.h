// Names from outside (file names, titles, words of a command line) as a message shows them.
#pragma once

#include <string>

namespace tarvex {

// A file name for a message: control characters escaped as \n, \t, \r or \xHH.
std::string PrintableName(const std::string& name);

}  // namespace tarvex
