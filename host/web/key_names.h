#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "host/access/text_steering.h"

namespace host {

// What a PC keyboard put in the buffer for the browser key named `key` (a KeyboardEvent's `key`):
// a printable ASCII character as its code, Enter, Escape, Tab and Backspace as theirs, an arrow,
// Home, End, Page Up, Page Down, Insert, Delete or F1 to F12 as the extended prefix then its scan
// code. Nothing for any other key (Shift alone, a letter outside ASCII, a dead key).
std::vector<int> browserKeyCodes(std::string_view key);

// Where the browser's arrow key `key` heads; none for any other key.
std::optional<Heading> browserArrow(std::string_view key);

}  // namespace host
