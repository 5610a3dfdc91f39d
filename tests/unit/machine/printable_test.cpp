// Text from outside as every message shows it: on one line, with nothing a terminal would act
// on, and cut when it is long.
#include <gtest/gtest.h>

#include <string>

#include "machine/text/printable.h"

namespace {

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

}  // namespace
