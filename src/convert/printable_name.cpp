/*
 * Builds the shown name byte by byte, putting visible escapes in place of control characters and
 * passing the rest on.
 */
#include "convert/printable_name.h"

#include <cstdio>

namespace tarvex {

std::string PrintableName(const std::string& name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        // Unsigned, since bytes of UTF-8 letters could be negative as char and pass for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Four characters and the closing null: byte 0x1b becomes \x1b.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace tarvex
