// libFuzzer target for the input-script parser. Besides not crashing, every parse must keep the
// parser's promises: the fields of a command are in range, lines are counted as the text has
// them, a successful parse ends with the implicit close, an error names the first malformed
// line, a parsed script written out again parses to the same commands, and the text given in
// pieces, as a pipe brings it, parses to what the whole text does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/input/script.h"
#include "machine/video/framebuffer.h"
#include "pc/mouse_calls.h"

namespace {

using machine::input::ParsedScript;
using machine::input::ScriptCommand;
using Kind = ScriptCommand::Kind;

// The most a run of waits adds up to before a command.
constexpr std::uint64_t kMaxDelayMs = machine::input::kMaxWaitMs * 1000;

void check(bool holds, const char* what, std::string_view text) {
    if (holds) return;
    std::fprintf(stderr, "script parser: %s\n", what);
    if (text.size() <= 2000) {
        std::fprintf(stderr, "for the text: \"%.*s\"\n", static_cast<int>(text.size()),
                     text.data());
    }
    std::abort();
}

// Lines as the parser counts them: a last line without a line feed counts, an empty one after
// the last line feed does not.
int lineCount(std::string_view text) {
    int lines = 0;
    for (const char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    return lines;
}

// Where line `line` (1-based) begins.
std::size_t lineStart(std::string_view text, int line) {
    std::size_t at = 0;
    for (int n = 1; n < line; ++n) at = text.find('\n', at) + 1;
    return at;
}

bool isButton(int button) {
    namespace b = pc::mouse::button;
    return button == b::kLeft || button == b::kRight || button == b::kMiddle;
}

const char* buttonName(int button) {
    namespace b = pc::mouse::button;
    return button == b::kLeft ? "left" : button == b::kRight ? "right" : "middle";
}

// Whether two commands do the same thing after the same wait, whatever their lines.
bool sameEffect(const ScriptCommand& a, const ScriptCommand& b) {
    if (a.kind != b.kind || a.delayMs != b.delayMs) return false;
    switch (a.kind) {
        case Kind::kMove: return a.x == b.x && a.y == b.y;
        case Kind::kClick: return a.x == b.x && a.y == b.y && a.button == b.button;
        case Kind::kDown:
        case Kind::kUp: return a.button == b.button;
        case Kind::kKey: return a.key == b.key;
        case Kind::kShot: return a.path == b.path;
        case Kind::kClose: return (a.line == 0) == (b.line == 0);
    }
    return false;
}

bool sameEffects(const std::vector<ScriptCommand>& a, const std::vector<ScriptCommand>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameEffect(a[i], b[i])) return false;
    }
    return true;
}

// The commands written as a script of their own, with CRLF line ends so that a path ending in a
// carriage return keeps it.
std::string written(const std::vector<ScriptCommand>& commands) {
    std::string text;
    for (const ScriptCommand& c : commands) {
        for (std::uint64_t left = c.delayMs; left > 0;) {
            const std::uint64_t ms = std::min(left, machine::input::kMaxWaitMs);
            text += "wait " + std::to_string(ms) + "\r\n";
            left -= ms;
        }
        const std::string at = std::to_string(c.x) + " " + std::to_string(c.y);
        switch (c.kind) {
            case Kind::kMove: text += "move " + at; break;
            case Kind::kClick: text += "click " + at + " " + buttonName(c.button); break;
            case Kind::kDown: text += std::string("down ") + buttonName(c.button); break;
            case Kind::kUp: text += std::string("up ") + buttonName(c.button); break;
            case Kind::kKey: text += "key " + std::to_string(c.key); break;
            case Kind::kShot: text += "shot " + c.path; break;
            case Kind::kClose:
                if (c.line == 0) return text;  // the end of the script: its waits are written
                text += "close";
                break;
        }
        text += "\r\n";
    }
    return text;
}

void checkCommand(const ScriptCommand& c, std::string_view text) {
    check(c.delayMs <= kMaxDelayMs, "a wait beyond the limit", text);
    check(isButton(c.button), "a button that is not left, right or middle", text);
    switch (c.kind) {
        case Kind::kMove:
        case Kind::kClick:
            check(c.x >= 0 && c.x < pc::screen::kWidth, "x off the screen", text);
            check(c.y >= 0 && c.y < pc::screen::kHeight, "y off the screen", text);
            break;
        case Kind::kKey:
            check(c.key >= 1 && c.key <= machine::input::kMaxKeyCode, "a key code out of range",
                  text);
            break;
        case Kind::kShot:
            check(!c.path.empty(), "a shot without a path", text);
            check(c.path.find_first_of("#\n") == std::string::npos,
                  "a path with a comment or a line feed in it", text);
            check(c.path.front() != ' ' && c.path.front() != '\t' && c.path.back() != ' ' &&
                      c.path.back() != '\t',
                  "a path that is not trimmed", text);
            break;
        case Kind::kDown:
        case Kind::kUp:
        case Kind::kClose: break;
    }
}

// Every command but the implicit close names a line of the text, each later than the last.
void checkLines(const std::vector<ScriptCommand>& commands, std::size_t count, int lines,
                std::string_view text) {
    int previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        check(commands[i].line > previous && commands[i].line <= lines,
              "a command's line out of order or outside the text", text);
        previous = commands[i].line;
    }
}

// Whether two parses made the same commands, lines and all, and the same error.
bool sameParse(const std::vector<ScriptCommand>& commands,
               const std::optional<machine::input::ScriptError>& error, const ParsedScript& whole) {
    if (commands.size() != whole.commands.size()) return false;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (!sameEffect(commands[i], whole.commands[i]) ||
            commands[i].line != whole.commands[i].line) {
            return false;
        }
    }
    if (error.has_value() != whole.error.has_value()) return false;
    return !error || (error->line == whole.error->line && error->message == whole.error->message);
}

// The text in pieces of lengths that the text itself chooses, the commands taken after each.
void checkPieces(std::string_view text, const ParsedScript& whole) {
    machine::input::ScriptParser parser;
    std::vector<ScriptCommand> commands;
    std::size_t at = 0;
    for (std::size_t i = 0; at < text.size(); ++i) {
        const std::size_t length = 1 + static_cast<std::uint8_t>(text[i % text.size()]) % 17;
        parser.add(text.substr(at, length));
        for (ScriptCommand& c : parser.takeCommands()) commands.push_back(std::move(c));
        at += length;
    }
    parser.end();
    for (ScriptCommand& c : parser.takeCommands()) commands.push_back(std::move(c));
    check(sameParse(commands, parser.error(), whole),
          "the text in pieces parses to other commands than the whole text", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedScript parsed = machine::input::parseScript(text);
    checkPieces(text, parsed);
    const int lines = lineCount(text);
    for (const ScriptCommand& c : parsed.commands) checkCommand(c, text);

    if (parsed.error) {
        const int bad = parsed.error->line;
        check(bad >= 1 && bad <= lines, "an error on a line outside the text", text);
        check(!parsed.error->message.empty(), "an error without a message", text);
        checkLines(parsed.commands, parsed.commands.size(), bad - 1, text);
        // The lines before it are a good script with the same commands, and the line alone is
        // just as bad: each line is parsed on its own.
        const std::string_view before = text.substr(0, lineStart(text, bad));
        const ParsedScript good = machine::input::parseScript(before);
        check(!good.error, "the lines before the first error do not parse", text);
        std::vector<ScriptCommand> kept = good.commands;
        kept.pop_back();
        check(sameEffects(kept, parsed.commands),
              "the commands before an error are not those of the lines before it", text);
        const std::size_t end = text.find('\n', before.size());
        const std::string_view line =
            text.substr(before.size(), end == text.npos ? end : end - before.size());
        std::string_view words = line.substr(0, line.find('#'));
        if (words.size() == line.size() && !words.empty() && words.back() == '\r') {
            words.remove_suffix(1);
        }
        // A line too long to keep is malformed whatever it holds.
        const bool tooLong = line.substr(0, line.find('#')).size() > machine::input::kMaxLineBytes;
        check(tooLong || words.find_first_not_of(" \t") != words.npos,
              "a blank line or a comment taken for a malformed line", text);
        // After a blank line, so that a byte-order mark at its start is part of the line, as it
        // is in the script unless the line is the first.
        std::string shown(line);
        if (before.empty() && shown.starts_with("\xEF\xBB\xBF")) shown.erase(0, 3);
        const ParsedScript alone = machine::input::parseScript("\n" + shown);
        check(
            alone.error && alone.error->line == 2 && alone.error->message == parsed.error->message,
            "a malformed line is not malformed on its own", text);
        return 0;
    }

    check(!parsed.commands.empty(), "no commands, not even the close at the end", text);
    const ScriptCommand& last = parsed.commands.back();
    check(last.kind == Kind::kClose && last.line == 0, "the script does not end with its close",
          text);
    checkLines(parsed.commands, parsed.commands.size() - 1, lines, text);

    const std::string again = written(parsed.commands);
    const ParsedScript reparsed = machine::input::parseScript(again);
    check(!reparsed.error, "the commands written out again do not parse", again);
    check(sameEffects(reparsed.commands, parsed.commands),
          "the commands written out again parse to other commands", text);
    return 0;
}
