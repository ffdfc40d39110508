// Whether the X server the windows need can be reached, asked before Qt would abort without one.
#pragma once

#include <optional>
#include <string>

namespace tarvex {

// Nothing when the X server of DISPLAY answers; otherwise the one line that tells the user what
// the program needs.
std::optional<std::string> MissingXServer();

}  // namespace tarvex
