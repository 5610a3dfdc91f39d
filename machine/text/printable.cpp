#include "machine/text/printable.h"

#include <atomic>
#include <cstdio>

namespace machine::text {

namespace {

std::atomic<Charset> processCharset{Charset::kAscii};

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

void escape(std::string& shown, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
    shown += escaped;
}

bool continues(std::string_view text, std::size_t at, unsigned char low, unsigned char high) {
    if (at >= text.size()) return false;
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= low && byte <= high;
}

// How many bytes the well-formed UTF-8 character at `at` has (RFC 3629: shortest form, no
// surrogates, at most U+10FFFF), or 0 when those bytes are none; a C1 control is none too.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The second byte's range narrows after a lead that could start an overlong form, a
    // surrogate or a code point past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        // C2 80..C2 9F are U+0080..U+009F, the C1 controls.
        return continues(text, at + 1, lead == 0xC2 ? 0xA0 : 0x80, 0xBF) ? 2 : 0;
    }
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (!continues(text, at + 1, low, high)) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!continues(text, at + i, 0x80, 0xBF)) return 0;
    }
    return length;
}

}  // namespace

std::string printable(std::string_view text, std::size_t limit, Charset charset) {
    std::string shown;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++characters) {
        if (characters == limit) return shown + "...";
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t length =
            byte >= 0x80 && charset == Charset::kUtf8 ? utf8Length(text, at) : 0;
        if (length > 0) {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        if (const char* named = namedEscape(byte)) {
            shown += named;
        } else if (byte < 0x20 || byte >= 0x7F) {
            escape(shown, byte);
        } else {
            shown += static_cast<char>(byte);
        }
        ++at;
    }
    return shown;
}

std::string printable(std::string_view text, std::size_t limit) {
    return printable(text, limit, outputCharset());
}

void setOutputCharset(Charset charset) { processCharset.store(charset); }

Charset outputCharset() { return processCharset.load(); }

}  // namespace machine::text
