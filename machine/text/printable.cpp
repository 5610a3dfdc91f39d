#include "machine/text/printable.h"

#include <cstdio>

namespace machine::text {

namespace {

// The short escape a reader knows, or nothing.
const char* namedEscape(unsigned char byte) {
    switch (byte) {
        case '\\': return "\\\\";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        default: return nullptr;
    }
}

}  // namespace

std::string printable(std::string_view text, std::size_t limit) {
    std::string shown;
    std::size_t characters = 0;
    for (const char c : text) {
        if (characters == limit) return shown + "...";
        const auto byte = static_cast<unsigned char>(c);
        if (const char* named = namedEscape(byte)) {
            shown += named;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            shown += escape;
        } else {
            shown += c;
        }
        ++characters;
    }
    return shown;
}

}  // namespace machine::text
