/*
 * Turns a browser key's name into the codes a PC program reads, trying in turn a single printable
 * character, the plain codes, the extended codes and the F1 to F10 range; a name that fits none
 * gives an empty vector. Arrow names are also read separately as headings, so one press can both
 * reach the program and steer the pointer.
 */
#include "host/web/key_names.h"

#include <array>
#include <utility>

#include "pc/keys.h"

namespace host {

namespace {

namespace scan = pc::key::scan;

constexpr std::array<std::pair<std::string_view, int>, 4> kControlKeys{{
    {"Enter", pc::key::kEnter},
    {"Escape", pc::key::kEscape},
    {"Tab", pc::key::kTab},
    {"Backspace", pc::key::kBackspace},
}};

// F11 and F12 are listed by name because the arithmetic at the end of browserKeyCodes covers F1 to
// F10 alone.
constexpr std::array<std::pair<std::string_view, int>, 12> kExtendedKeys{{
    {"ArrowUp", scan::kUp},
    {"ArrowDown", scan::kDown},
    {"ArrowLeft", scan::kLeft},
    {"ArrowRight", scan::kRight},
    {"Home", scan::kHome},
    {"End", scan::kEnd},
    {"PageUp", scan::kPageUp},
    {"PageDown", scan::kPageDown},
    {"Insert", scan::kInsert},
    {"Delete", scan::kDelete},
    {"F11", scan::kF11},
    {"F12", scan::kF12},
}};

}  // namespace

std::vector<int> browserKeyCodes(std::string_view key) {
    if (key.size() == 1) {
        const auto code = static_cast<unsigned char>(key[0]);
        // From space (32) to tilde (126). A letter outside ASCII takes several bytes in UTF-8, so
        // it fails the size check above.
        if (code >= 32 && code < 127) return {code};
        return {};
    }
    for (const auto& [name, code] : kControlKeys) {
        if (key == name) return {code};
    }
    for (const auto& [name, code] : kExtendedKeys) {
        if (key == name) return {pc::key::kExtended, code};
    }
    // F1 to F10 have consecutive scan codes.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int number = 0;
        for (const char c : key.substr(1)) {
            if (c < '0' || c > '9') return {};
            number = number * 10 + (c - '0');
        }
        // The key[1] test turns away "F05", which would otherwise count as 5. "F10" passes and
        // gives kF1 + 9.
        if (number >= 1 && number <= 10 && key[1] != '0') {
            return {pc::key::kExtended, scan::kF1 + number - 1};
        }
    }
    return {};
}

std::optional<Heading> browserArrow(std::string_view key) {
    if (key == "ArrowLeft") return Heading::kLeft;
    if (key == "ArrowRight") return Heading::kRight;
    if (key == "ArrowUp") return Heading::kUp;
    if (key == "ArrowDown") return Heading::kDown;
    return std::nullopt;
}

}  // namespace host
