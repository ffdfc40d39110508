// A key of a language file and the identifier of its text.
#pragma once

#include <cstdint>

namespace tarvex {

struct ResourceNameEntry {
    std::uint32_t id;  // dialog, control, menu command, string or popup-menu key
    const char* key;   // key name; its first three letters give the section
};

}  // namespace tarvex
