#include "machine/input/script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/input/mouse_driver.h"

namespace machine::input {
namespace {

using Kind = ScriptCommand::Kind;

// Names the kind so that a failed comparison prints a word and not a number. There is no default
// case, which lets compilers that check switches warn when a kind is added and not named here.
const char* kindName(Kind kind) {
    switch (kind) {
        case Kind::kMove: return "move";
        case Kind::kDown: return "down";
        case Kind::kUp: return "up";
        case Kind::kClick: return "click";
        case Kind::kKey: return "key";
        case Kind::kShot: return "shot";
        case Kind::kClose: return "close";
    }
    return "?";
}

// The builders below fill this by position, so the order of the fields matters: swapping two of
// the same type would still compile and would put values in the wrong field.
struct Expected {
    Kind kind;
    int line;
    std::uint64_t delayMs = 0;
    int x = 0, y = 0;
    // Left by default, as a script's button is when its line names none.
    int button = pc::mouse::button::kLeft;
    int key = 0;
    std::string path{};
};

Expected move(int line, int x, int y, std::uint64_t delayMs = 0) {
    return {Kind::kMove, line, delayMs, x, y};
}
Expected down(int line, int button, std::uint64_t delayMs = 0) {
    return {Kind::kDown, line, delayMs, 0, 0, button};
}
Expected up(int line, int button, std::uint64_t delayMs = 0) {
    return {Kind::kUp, line, delayMs, 0, 0, button};
}
Expected click(int line, int x, int y, int button, std::uint64_t delayMs = 0) {
    return {Kind::kClick, line, delayMs, x, y, button};
}
Expected key(int line, int code, std::uint64_t delayMs = 0) {
    // The button has to be written out to reach the key, which comes after it; it is not compared
    // for a key command.
    return {Kind::kKey, line, delayMs, 0, 0, pc::mouse::button::kLeft, code};
}
Expected shot(int line, std::string path, std::uint64_t delayMs = 0) {
    return {Kind::kShot, line, delayMs, 0, 0, pc::mouse::button::kLeft, 0, std::move(path)};
}
Expected close(int line, std::uint64_t delayMs = 0) { return {Kind::kClose, line, delayMs}; }

// Compares the fields that matter for each kind of command.
void expectCommands(const std::vector<ScriptCommand>& actual,
                    const std::vector<Expected>& expected) {
    // Fatal, because the loop indexes the actual commands by the expected count and would run past
    // their end if there were fewer. It leaves only this helper: the calling test goes on with its
    // next check.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("command " + std::to_string(i));
        const ScriptCommand& a = actual[i];
        const Expected& e = expected[i];
        // One side is made a std::string so that the text is compared; two plain character
        // pointers would be compared by address.
        EXPECT_EQ(kindName(a.kind), std::string(kindName(e.kind)));
        EXPECT_EQ(a.line, e.line);
        EXPECT_EQ(a.delayMs, e.delayMs);
        // Fields that a kind does not use are left unchecked, so the coordinates of a down or the
        // button of a key may hold anything here.
        switch (e.kind) {
            case Kind::kMove:
                EXPECT_EQ(a.x, e.x);
                EXPECT_EQ(a.y, e.y);
                break;
            case Kind::kClick:
                EXPECT_EQ(a.x, e.x);
                EXPECT_EQ(a.y, e.y);
                EXPECT_EQ(a.button, e.button);
                break;
            case Kind::kDown:
            case Kind::kUp: EXPECT_EQ(a.button, e.button); break;
            case Kind::kKey: EXPECT_EQ(a.key, e.key); break;
            case Kind::kShot: EXPECT_EQ(a.path, e.path); break;
            case Kind::kClose: break;
        }
    }
}

constexpr int kLeft = pc::mouse::button::kLeft;
constexpr int kRight = pc::mouse::button::kRight;
constexpr int kMiddle = pc::mouse::button::kMiddle;

TEST(ScriptParse, ReadsEachCommandWithItsFieldsLineAndWait) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<Expected> commands;
    };
    // Waits are summed onto the next command: 100, 250 and 0 give the key a delay of 350, and its
    // line is 6 because the blank line and the comment before it count. A wait is then used up, so
    // in the case before that one the move gets 100 and the key after it 0. The longest wait
    // accepted, 86400000 ms, is one day. An explicit close does not end the parse, and the final
    // close is still added behind it.
    const Case cases[] = {
        {"move at the screen corners",
         "move 0 0\nmove 639 479\nmove 320 7\n",
         {move(1, 0, 0), move(2, 639, 479), move(3, 320, 7), close(0)}},
        {"buttons, left when not named",
         "down\ndown left\ndown right\ndown middle\nup\nup left\nup right\nup middle\n",
         {down(1, kLeft), down(2, kLeft), down(3, kRight), down(4, kMiddle), up(5, kLeft),
          up(6, kLeft), up(7, kRight), up(8, kMiddle), close(0)}},
        {"clicks",
         "click 5 6\nclick 639 0 right\nclick 0 479 middle\nclick 1 2 left\n",
         {click(1, 5, 6, kLeft), click(2, 639, 0, kRight), click(3, 0, 479, kMiddle),
          click(4, 1, 2, kLeft), close(0)}},
        {"key codes at both ends and between",
         "key 1\nkey 13\nkey 27\nkey 65\nkey 255\n",
         {key(1, 1), key(2, 13), key(3, 27), key(4, 65), key(5, 255), close(0)}},
        {"shot paths are the trimmed rest of the line",
         "shot a.png\nshot   my shots/first one.png   \nshot\tb.png\t\nshot c.png # note\n"
         "  shot d.png\n",
         {shot(1, "a.png"), shot(2, "my shots/first one.png"), shot(3, "b.png"), shot(4, "c.png"),
          shot(5, "d.png"), close(0)}},
        {"explicit close", "close\n", {close(1), close(0)}},
        {"a wait belongs to the next command only",
         "wait 100\nmove 1 2\nkey 13\n",
         {move(2, 1, 2, 100), key(3, 13, 0), close(0)}},
        {"consecutive waits add up",
         "wait 100\nwait 250\n\n# pause\nwait 0\nkey 13\n",
         {key(6, 13, 350), close(0)}},
        {"the longest and shortest waits",
         "wait 0\nshot a.png\nwait 86400000\nclose\n",
         {shot(2, "a.png", 0), close(4, 86'400'000), close(0)}},
        {"waits before every kind of command",
         "wait 1\nmove 1 1\nwait 2\ndown\nwait 3\nup\nwait 4\nclick 2 2\nwait 5\nkey 9\n"
         "wait 6\nshot s.png\nwait 7\nclose\n",
         {move(2, 1, 1, 1), down(4, kLeft, 2), up(6, kLeft, 3), click(8, 2, 2, kLeft, 4),
          key(10, 9, 5), shot(12, "s.png", 6), close(14, 7), close(0)}},
        {"line numbers count comments, blank lines and CRLF",
         "# header\r\n\r\nmove 1 2\r\n   \r\n\t# indented comment\r\nkey 13 # enter\r\n"
         "wait 10\r\n\r\nup\r\nshot out.png\r\n",
         {move(3, 1, 2), key(6, 13), up(9, kLeft, 10), shot(10, "out.png"), close(0)}},
        {"no newline at the end", "key 13\nkey 27", {key(1, 13), key(2, 27), close(0)}},
        {"tabs and extra spaces separate words",
         "  move\t3 \t 4  \n\tclick  7\t8\tright\n",
         {move(1, 3, 4), click(2, 7, 8, kRight), close(0)}},
        {"comments hide what would be malformed",
         "# jump 1 2\nkey 1 # wait -1\n#\n",
         {key(2, 1), close(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedScript script = parseScript(c.text);
        // Fatal in the test body itself, so the first case that fails to parse ends the test and
        // later cases are not tried.
        ASSERT_FALSE(script.error.has_value())
            << "line " << script.error->line << ": " << script.error->message;
        expectCommands(script.commands, c.commands);
    }
}

TEST(ScriptParse, ReportsTheFirstMalformedLine) {
    struct Case {
        std::string_view text;
        int line;
        // Only these words are looked for, so the rest of a message can be reworded without
        // failing this test.
        std::vector<std::string> words;  // each must appear in the message
    };
    const Case cases[] = {
        // Unknown commands.
        {"jump 1 2\n", 1, {"jump"}},
        {"move#1 2\n", 1, {"move"}},
        // Wrong number of arguments.
        {"move\n", 1, {"move"}},
        {"move 1\n", 1, {"move"}},
        {"move 1 2 3\n", 1, {"move"}},
        {"click 1\n", 1, {"click"}},
        {"click 1 2 left extra\n", 1, {"click"}},
        {"down left right\n", 1, {"down"}},
        {"up left right\n", 1, {"up"}},
        {"key\n", 1, {"key"}},
        {"key 13 27\n", 1, {"key"}},
        {"wait\n", 1, {"wait"}},
        {"wait 10 20\n", 1, {"wait"}},
        {"shot\n", 1, {"shot"}},
        {"shot    \t\n", 1, {"shot"}},
        {"shot # no path, only a comment\n", 1, {"shot"}},
        {"close now\n", 1, {"close"}},
        // Numbers that are not whole, or out of range.
        {"move -1 0\n", 1, {"-1"}},
        {"move 1.5 0\n", 1, {"1.5"}},
        {"move 12abc 0\n", 1, {"12abc"}},
        {"move 640 0\n", 1, {"640"}},
        {"move 0 480\n", 1, {"480"}},
        {"move 5 -3\n", 1, {"-3"}},
        {"move 99999999999999999999999 0\n", 1, {"99999999999999999999999"}},
        {"click 640 5\n", 1, {"640"}},
        {"click 5 480 left\n", 1, {"480"}},
        {"key 0\n", 1, {"key", "0"}},
        {"key 256\n", 1, {"256"}},
        {"key 1.0\n", 1, {"1.0"}},
        {"key enter\n", 1, {"enter"}},
        {"wait -5\n", 1, {"-5"}},
        {"wait 1.5\n", 1, {"1.5"}},
        {"wait 86400001\n", 1, {"86400001"}},
        {"wait 10ms\n", 1, {"10ms"}},
        // Bad button names.
        {"down sideways\n", 1, {"sideways"}},
        {"up centre\n", 1, {"centre"}},
        {"click 1 2 both\n", 1, {"both"}},
        // The line is the first bad one, counted past comments, blank lines and CRLF.
        {"move 1 2\n# fine\n\nkey 300\njump\n", 4, {"300"}},
        {"move 1 2\r\n\r\nkey 0\r\n", 3, {"key"}},
        {"key 13\nwait 10\n\n\nfoo bar\n", 5, {"foo"}},
        {"shot a.png\nclose\nclick 1 2 up\n", 3, {"up"}},
        {"key 13\nkey 27\nmove 1", 3, {"move"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const ParsedScript script = parseScript(c.text);
        // Fatal, since the checks below dereference the error.
        ASSERT_TRUE(script.error.has_value());
        EXPECT_EQ(script.error->line, c.line);
        for (const std::string& word : c.words) {
            EXPECT_NE(script.error->message.find(word), std::string::npos)
                << "message '" << script.error->message << "' does not mention '" << word << "'";
        }
    }
}

// With no command left to carry them, the waits go to the final close: 200 and 300 make 500 across
// the comment, even with no line feed at the end. A script of nothing but waits is a close delayed
// by their sum, here 40 + 2 = 42.
TEST(ScriptParse, TrailingWaitIsCarriedByTheFinalClose) {
    expectCommands(parseScript("key 13\nwait 500\n").commands, {key(1, 13), close(0, 500)});
    expectCommands(parseScript("key 13\nwait 200\n# then\nwait 300").commands,
                   {key(1, 13), close(0, 500)});
    expectCommands(parseScript("wait 40\nwait 2\n").commands, {close(0, 42)});
}

TEST(ScriptParse, EmptyScriptIsJustTheClose) {
    for (const std::string_view text : {"", "\n", "\r\n", "# only a comment\n\n   \n\t\n"}) {
        SCOPED_TRACE(std::string(text));
        const ParsedScript script = parseScript(text);
        EXPECT_FALSE(script.error.has_value());
        expectCommands(script.commands, {close(0)});
    }
}

}  // namespace
}  // namespace machine::input

namespace machine::input {
namespace {

// What a parse made, as one comparable text: each command's kind, line, wait and fields, then
// the error.
std::string outcome(const std::vector<ScriptCommand>& commands,
                    const std::optional<ScriptError>& error) {
    std::string text;
    for (const ScriptCommand& c : commands) {
        // All the fields are written, also those that the kind does not use, so this compares more
        // than expectCommands does. The cast is needed because an enum class does not convert to a
        // number by itself.
        text += std::to_string(static_cast<int>(c.kind)) + " line " + std::to_string(c.line) +
                " after " + std::to_string(c.delayMs) + ": " + std::to_string(c.x) + " " +
                std::to_string(c.y) + " " + std::to_string(c.button) + " " + std::to_string(c.key) +
                " '" + c.path + "'\n";
    }
    if (error) text += "error line " + std::to_string(error->line) + ": " + error->message + "\n";
    return text;
}

// The text given in pieces that end at each of `cuts`, then ended.
std::string parsedInPieces(std::string_view text, const std::vector<std::size_t>& cuts) {
    ScriptParser parser;
    // The position of the first byte not yet given to the parser.
    std::size_t at = 0;
    std::vector<ScriptCommand> commands;
    for (const std::size_t cut : cuts) {
        // The cuts must ascend and lie within the text: the subtraction is unsigned, so a cut
        // below the last one would wrap to a huge length and give the parser the rest of the text
        // too early.
        parser.add(text.substr(at, cut - at));
        // Taken after each piece and not just at the end, so that commands lost or repeated
        // between takes would show in the outcome.
        for (ScriptCommand& c : parser.takeCommands()) commands.push_back(std::move(c));
        at = cut;
    }
    // The last piece may be empty, when the last cut is at the end of the text. The call to end
    // then parses a last line without a line feed and adds the close.
    parser.add(text.substr(at));
    parser.end();
    for (ScriptCommand& c : parser.takeCommands()) commands.push_back(std::move(c));
    return outcome(commands, parser.error());
}

// However a script's text is cut up as it arrives — between the CR and LF of a line end, inside
// a byte-order mark, a comment or a number — it parses to what the whole text does.
TEST(ScriptParseInPieces, AnyCutsGiveWhatTheWholeTextGives) {
    // The byte-order mark is a literal of its own because a hex escape runs on for as long as hex
    // digits follow, and would swallow the c of click.
    const std::string_view texts[] = {
        "\xEF\xBB\xBF"
        "click 280 20\r\nwait 100\r\n# a comment\r\nshot my shots/a.png # note\r\n",
        "move 1 2\nwait 10\nwait 20\nkey 13\nwait 5",
        "key 13\nkey 27",
        "  move\t3 \t 4  \n\nclose\nkey 65\n",
        "move 1 2\n# fine\n\nkey 300\njump\n",
        "shot a.png\nclick 1 2 up\n",
        "key 13\nmove 1",
        "# only a comment",
        "",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(std::string(text));
        const ParsedScript whole = parseScript(text);
        const std::string expected = outcome(whole.commands, whole.error);
        // Both ends are included, so an empty first piece and an empty last piece are tried as
        // well. For the empty text this is the single cut at 0.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            // The braces make a list with the one cut in it, not a vector of that many zeros.
            ASSERT_EQ(parsedInPieces(text, {cut}), expected) << "cut at " << cut;
        }
        std::vector<std::size_t> everyByte;
        // A text of n bytes is cut at 1 to n - 1, which gives n pieces of one byte each. A text of
        // one byte or none gets no cuts and is given whole.
        for (std::size_t cut = 1; cut < text.size(); ++cut) everyByte.push_back(cut);
        EXPECT_EQ(parsedInPieces(text, everyByte), expected) << "a byte at a time";
    }
}

// A line's command is there as soon as its line feed has arrived, and not before: a partial
// line is only kept, and a malformed line is said when it is whole.
TEST(ScriptParseInPieces, EachLineIsParsedWhenItsLineFeedArrives) {
    struct Step {
        std::string_view piece;
        std::vector<Expected> commands;  // taken after the piece
        int errorLine;                   // 0: no error yet
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a line waits for its line feed",
         {{"move 1", {}, 0},
          {"0 2", {}, 0},
          {"\n", {move(1, 10, 2)}, 0},
          {"key 13\nke", {key(2, 13)}, 0}}},
        {"a wait is carried to the command after it, however late",
         {{"wait 100\n", {}, 0}, {"wait 50\n", {}, 0}, {"key 27\n", {key(3, 27, 150)}, 0}}},
        {"the lines of one piece come together",
         {{"down\nup\n\n# x\nkey 9\n", {down(1, kLeft), up(2, kLeft), key(5, 9)}, 0}}},
        {"a malformed line is said once whole, the lines before it kept",
         {{"key 13\nmove 1 ", {key(1, 13)}, 0}, {"2 3", {}, 0}, {"\n", {}, 2}}},
        {"nothing is taken after an error", {{"jump\n", {}, 1}, {"key 13\n", {}, 1}}},
        {"a CR waits with its line for the line feed",
         {{"key 13\r", {}, 0}, {"\n", {key(1, 13)}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptParser parser;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(std::string(step.piece));
            parser.add(step.piece);
            // Taking empties the parser's list, so each step names only the commands its own piece
            // completed.
            expectCommands(parser.takeCommands(), step.commands);
            EXPECT_EQ(parser.error() ? parser.error()->line : 0, step.errorLine);
            // Only a call to end sets this; an error stops the parsing without marking the text as
            // ended.
            EXPECT_FALSE(parser.ended());
        }
    }
}

TEST(ScriptParseInPieces, TheEndParsesTheLastLineAndAddsTheClose) {
    ScriptParser parser;
    parser.add("key 13\nwait 40\nkey");
    expectCommands(parser.takeCommands(), {key(1, 13)});
    parser.add(" 27");
    parser.end();
    EXPECT_TRUE(parser.ended());
    expectCommands(parser.takeCommands(), {key(3, 27, 40), close(0)});
    // After the end, further text is ignored and a second end adds no second close, so there is
    // nothing to take.
    parser.add("key 9\n");
    parser.end();
    expectCommands(parser.takeCommands(), {});
}

// A writer that never sends a line feed cannot make the parser keep more than a line's worth:
// the line is malformed as soon as it is too long, while a comment, which is never kept, may
// be as long as it likes.
TEST(ScriptParseInPieces, ALineTooLongIsMalformedBeforeItsEnd) {
    const std::string kilobyte(1024, 'x');
    {
        ScriptParser parser;
        parser.add("key 13\nshot ");
        // The line already holds the 5 bytes of the shot command and its space. With the limit of
        // 65536 that the message names, 64 pieces of 1024 bytes bring it to 65541, so the error
        // has to come by the last piece, with no line feed sent.
        for (std::size_t i = 0; i < kMaxLineBytes / kilobyte.size() && !parser.error(); ++i)
            parser.add(kilobyte);
        ASSERT_TRUE(parser.error().has_value());
        EXPECT_EQ(parser.error()->line, 2);
        EXPECT_EQ(parser.error()->message, "the line is longer than 65536 bytes");
    }
    {
        ScriptParser parser;
        parser.add("key 13 #");
        // Four times the limit, all of it behind the # and so not counted towards the line's
        // length. The key before the comment must still be there once the line feed comes.
        for (std::size_t i = 0; i < 4 * kMaxLineBytes / kilobyte.size(); ++i) parser.add(kilobyte);
        parser.add("\nkey 27\n");
        EXPECT_FALSE(parser.error().has_value());
        expectCommands(parser.takeCommands(), {key(1, 13), key(2, 27)});
    }
    {
        // The longest line there may be is still a command.
        const std::string path(kMaxLineBytes - 5, 'p');
        // The 5 bytes before the path and the path itself make exactly kMaxLineBytes; the line
        // feed is not counted.
        const ParsedScript script = parseScript("shot " + path + "\n");
        ASSERT_FALSE(script.error.has_value()) << script.error->message;
        expectCommands(script.commands, {shot(1, path), close(0)});
    }
}

}  // namespace
}  // namespace machine::input
