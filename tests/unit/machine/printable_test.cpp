// Text from outside as every message shows it: on one line, with nothing a terminal would act
// on, its characters as themselves where the reader's charset has them, and cut when it is long
// between two characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/text/printable.h"

namespace {

using machine::text::Charset;
using machine::text::printable;

TEST(Printable, ShowsEveryByteOnOneLineWithNothingATerminalActsOn) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string shown;
    } cases[] = {
        {"fluid:midi_in 128:0", 64, "fluid:midi_in 128:0"},
        {"two\nlines", 64, "two\\nlines"},
        {"crlf\r\n", 64, "crlf\\r\\n"},
        {"a\tb", 64, "a\\tb"},
        {"\x1B[2Jclear", 64, "\\x1B[2Jclear"},
        {std::string("nul\0byte", 8), 64, "nul\\x00byte"},
        {"del\x7F", 64, "del\\x7F"},
        {"caf\xC3\xA9", 64, "caf\\xC3\\xA9"},
        {"C:\\temp\\x41", 64, "C:\\\\temp\\\\x41"},
        {"", 64, ""},
        // The limit counts characters of the text, an escape as one.
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abcdef..."},
        {"\n\n\n\n", 3, "\\n\\n\\n..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(machine::text::printable(c.text, c.limit), c.shown);
    }
}

// Whatever the bytes, what is shown is printable ASCII: no byte of it can end the line or
// reach a terminal as a command.
TEST(Printable, NoByteOfWhatIsShownIsAControlByte) {
    std::string every;
    for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
    for (const char c : machine::text::printable(every, every.size())) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << static_cast<int>(byte);
    }
}

// A name in any script is itself where lines are UTF-8, and its bytes escaped where they are
// ASCII; an escape or a character counts one towards the limit.
TEST(Printable, ShowsUtf8CharactersAsThemselvesOnlyWhereLinesAreUtf8) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string ascii;  // shown in Charset::kAscii
        std::string utf8;   // shown in Charset::kUtf8
    } cases[] = {
        {"caf\xC3\xA9", 64, "caf\\xC3\\xA9", "caf\xC3\xA9"},
        {"\xC3\x84\xC3\x84NI", 64, "\\xC3\\x84\\xC3\\x84NI", "\xC3\x84\xC3\x84NI"},
        {"Dvo\xC5\x99\xC3\xA1k", 64, "Dvo\\xC5\\x99\\xC3\\xA1k", "Dvo\xC5\x99\xC3\xA1k"},
        {"\xD0\xA1\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD0\xB7", 64,
         "\\xD0\\xA1\\xD0\\xB8\\xD0\\xBD\\xD1\\x82\\xD0\\xB5\\xD0\\xB7",
         "\xD0\xA1\xD0\xB8\xD0\xBD\xD1\x82\xD0\xB5\xD0\xB7"},
        {"\xE3\x82\xB7\xE3\x83\xB3\xE3\x82\xBB", 64,
         "\\xE3\\x82\\xB7\\xE3\\x83\\xB3\\xE3\\x82\\xBB", "\xE3\x82\xB7\xE3\x83\xB3\xE3\x82\xBB"},
        {"\xE5\x90\x88\xE6\x88\x90\xE5\x99\xA8 MT", 64,
         "\\xE5\\x90\\x88\\xE6\\x88\\x90\\xE5\\x99\\xA8 MT",
         "\xE5\x90\x88\xE6\x88\x90\xE5\x99\xA8 MT"},
        {"\xF0\x9F\x8E\xB9 keys", 64, "\\xF0\\x9F\\x8E\\xB9 keys", "\xF0\x9F\x8E\xB9 keys"},
        // The first and last characters past the C1 controls, before and after the surrogates,
        // and the last code point there is.
        {"\xC2\xA0\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF", 64,
         "\\xC2\\xA0\\xED\\x9F\\xBF\\xEE\\x80\\x80\\xEF\\xBF\\xBD\\xF4\\x8F\\xBF\\xBF",
         "\xC2\xA0\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},
        // Control bytes stay escaped beside the characters.
        {"\xC3\x84\n\x1B[2J\xC3\x84", 64, "\\xC3\\x84\\n\\x1B[2J\\xC3\\x84",
         "\xC3\x84\\n\\x1B[2J\xC3\x84"},
        // The limit cuts between characters, never inside one.
        {"\xC3\x84\xC3\x84NI", 2, "\\xC3\\x84...", "\xC3\x84\xC3\x84..."},
        {"\xC3\x84\xC3\x84NI", 4, "\\xC3\\x84\\xC3\\x84...", "\xC3\x84\xC3\x84NI"},
        {"\xE3\x82\xB7\xE3\x83\xB3\xE3\x82\xBB", 1, "\\xE3...", "\xE3\x82\xB7..."},
        {"\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9", 2, "\\xF0\\x9F...",
         "\xF0\x9F\x8E\xB9\xF0\x9F\x8E\xB9..."},
        {"\xF0\x9F\x8E\xB9", 0, "...", "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(printable(c.text, c.limit, Charset::kAscii), c.ascii);
        EXPECT_EQ(printable(c.text, c.limit, Charset::kUtf8), c.utf8);
    }
}

// What is no character, or a control one, has each of its bytes escaped in either charset.
TEST(Printable, EscapesC1ControlsAndInvalidUtf8ByteByByte) {
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"C1 control NEL", "a\xC2\x85z", "a\\xC2\\x85z"},
        {"first C1 control", "\xC2\x80", "\\xC2\\x80"},
        {"last C1 control", "\xC2\x9F", "\\xC2\\x9F"},
        {"CSI as a C1 byte alone",
         "\x9B"
         "2J",
         "\\x9B2J"},
        {"overlong slash, two bytes", "\xC0\xAF", "\\xC0\\xAF"},
        {"overlong NUL", "\xC0\x80", "\\xC0\\x80"},
        {"overlong, C1 lead", "\xC1\xBF", "\\xC1\\xBF"},
        {"overlong slash, three bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"overlong U+07FF", "\xE0\x9F\xBF", "\\xE0\\x9F\\xBF"},
        {"overlong slash, four bytes", "\xF0\x80\x80\xAF", "\\xF0\\x80\\x80\\xAF"},
        {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", "\\xF0\\x8F\\xBF\\xBF"},
        {"first surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"last surrogate", "\xED\xBF\xBF", "\\xED\\xBF\\xBF"},
        {"just past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"lead of nothing", "\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},
        {"five-byte form", "\xF8\x88\x80\x80\x80", "\\xF8\\x88\\x80\\x80\\x80"},
        {"never in UTF-8", "\xFE\xFF", "\\xFE\\xFF"},
        {"stray continuation", "a\x82z", "a\\x82z"},
        {"cut short at the end", "\xE3\x82", "\\xE3\\x82"},
        {"cut short before ASCII", "\xE3\x82z", "\\xE3\\x82z"},
        {"cut short before a character", "\xF0\x9F\x8E\xC3\x84", "\\xF0\\x9F\\x8E\xC3\x84"},
        {"cut short before a newline", "\xC3\n", "\\xC3\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printable(c.text, 64, Charset::kUtf8), c.shown);
    }
}

// A plain reference: decode whatever a lead byte announces, then keep it only if it is the
// shortest form of a code point that is no surrogate, no C1 control and no more than U+10FFFF.
std::string referenceUtf8(const std::string& text) {
    std::string shown;
    char escaped[5];
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 0;
        if (b >= 0x80 && n > 0 && i + n <= text.size()) {
            unsigned long point = b & (0x7F >> n);
            bool continued = true;
            for (std::size_t k = 1; k < n; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                continued = continued && (next & 0xC0) == 0x80;
                point = point << 6 | (next & 0x3F);
            }
            const unsigned long shortest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (continued && point >= shortest[n] && point <= 0x10FFFF &&
                !(point >= 0xD800 && point <= 0xDFFF) && point > 0x9F) {
                shown += text.substr(i, n);
                i += n;
                continue;
            }
        }
        if (b == '\\') {
            shown += "\\\\";
        } else if (b == '\n') {
            shown += "\\n";
        } else if (b == '\r') {
            shown += "\\r";
        } else if (b == '\t') {
            shown += "\\t";
        } else if (b < 0x20 || b >= 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            shown += escaped;
        } else {
            shown += static_cast<char>(b);
        }
        ++i;
    }
    return shown;
}

// Every lead byte with every second byte, followed by bytes that continue and bytes that do not:
// the same as the reference.
TEST(Printable, Utf8AgreesWithAPlainDecoderOnEveryTwoByteStart) {
    const unsigned char tails[] = {0x41, 0x80, 0xBF, 0xC3};
    int differing = 0;
    for (int first = 0x80; first < 0x100; ++first) {
        for (int second = 0; second < 0x100; ++second) {
            for (const unsigned char third : tails) {
                for (const unsigned char fourth : tails) {
                    const std::string text = {static_cast<char>(first), static_cast<char>(second),
                                              static_cast<char>(third), static_cast<char>(fourth)};
                    const std::string shown = printable(text, 64, Charset::kUtf8);
                    if (shown != referenceUtf8(text) && ++differing <= 10) {
                        ADD_FAILURE() << printable(text, 64, Charset::kAscii) << " shown as "
                                      << shown << ", not " << referenceUtf8(text);
                    }
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// Cut anywhere, a name in many scripts is shown as a start of it that ends where a character
// does, then "...".
TEST(Printable, TheLimitEndsTheTextWhereACharacterEnds) {
    const std::string text =
        "\xC3\x84\xC3\x84NI \xD0\xA1\xD0\xB8\xD0\xBD \xE3\x82\xB7\xE3\x83\xB3 \xF0\x9F\x8E\xB9!";
    std::vector<std::size_t> ends;  // where each character ends, in bytes
    for (std::size_t i = 1; i <= text.size(); ++i) {
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ends.push_back(i);
        }
    }
    for (std::size_t limit = 0; limit < ends.size(); ++limit) {
        SCOPED_TRACE(limit);
        const std::string cut = limit == 0 ? "" : text.substr(0, ends[limit - 1]);
        EXPECT_EQ(printable(text, limit, Charset::kUtf8), cut + "...");
    }
    EXPECT_EQ(printable(text, ends.size(), Charset::kUtf8), text);
}

// The process's lines are ASCII until its host says what its reader's locale is.
TEST(Printable, TheProcessCharsetIsAsciiUntilSetAndThenTheDefault) {
    struct Restore {
        ~Restore() { machine::text::setOutputCharset(Charset::kAscii); }
    } restore;
    EXPECT_EQ(machine::text::outputCharset(), Charset::kAscii);
    EXPECT_EQ(printable("\xC3\x84\xC3\x84NI\x7F"), "\\xC3\\x84\\xC3\\x84NI\\x7F");
    machine::text::setOutputCharset(Charset::kUtf8);
    EXPECT_EQ(printable("\xC3\x84\xC3\x84NI\x7F"), "\xC3\x84\xC3\x84NI\\x7F");
    EXPECT_EQ(printable(std::string(70, 'x')), std::string(64, 'x') + "...");
}

}  // namespace
