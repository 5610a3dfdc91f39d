/*
 * Turns script text into commands. add() gathers text in line_ until a line feed, then
 * completeLine() tidies the line and parseLine() splits it into words, adds up waits or lets
 * LineParser fill a command. The first problem is kept in error_ and stops further parsing;
 * commands made before it can still be taken. end() must follow the last add(), because it parses
 * an unfinished last line and appends the final close.
 */
#include "machine/input/script.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "machine/text/printable.h"
#include "pc/mouse_calls.h"
#include "pc/screen.h"

namespace machine::input {

using Kind = ScriptCommand::Kind;

namespace {

// The words are views into the line, valid only while its text is unchanged; runs of spaces and
// tabs give no empty words.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A whole decimal number within [low, high], or nothing.
std::optional<std::uint64_t> parseNumber(std::string_view word, std::uint64_t low,
                                         std::uint64_t high) {
    std::uint64_t value = 0;
    const auto* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // Requiring the whole word to be used up rejects 12x; from_chars itself reports a word without
    // leading digits or a value too large for 64 bits.
    if (ec != std::errc{} || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

// "a whole number from LOW to HIGH", for a message about a number out of its range.
std::string range(std::uint64_t low, std::uint64_t high, const char* unit = "") {
    return std::string("a whole number") + unit + " from " + std::to_string(low) + " to " +
           std::to_string(high);
}

// The message for a malformed line, or empty when the words make a command.
class LineParser {
public:
    LineParser(const std::vector<std::string_view>& words, ScriptCommand& command)
        : words_(words), command_(command) {}

    std::string parse(std::string_view rest);

private:
    // Reads words_[first] and the one after it, so arguments() must have passed first. The command
    // gets neither number unless both are in range.
    std::string coordinates(std::size_t first) {
        const auto x = parseNumber(words_[first], 0, pc::screen::kMaxX);
        if (!x) return "x must be " + range(0, pc::screen::kMaxX) + ", not '" + word(first) + "'";
        const auto y = parseNumber(words_[first + 1], 0, pc::screen::kMaxY);
        if (!y)
            return "y must be " + range(0, pc::screen::kMaxY) + ", not '" + word(first + 1) + "'";
        command_.x = static_cast<int>(*x);
        command_.y = static_cast<int>(*y);
        return {};
    }
    std::string button(std::size_t index) {
        // The button is optional; without it the command keeps its default, the left button.
        if (index >= words_.size()) return {};
        const std::string_view name = words_[index];
        if (name == "left") {
            command_.button = pc::mouse::button::kLeft;
        } else if (name == "right") {
            command_.button = pc::mouse::button::kRight;
        } else if (name == "middle") {
            command_.button = pc::mouse::button::kMiddle;
        } else {
            return "button must be left, right or middle, not '" + word(index) + "'";
        }
        return {};
    }
    std::string word(std::size_t index) const { return text::printable(words_[index]); }
    std::string arguments(std::size_t low, std::size_t high, const char* usage) const {
        // The command's own name is not an argument: click 10 20 left has four words and counts as
        // three.
        const std::size_t count = words_.size() - 1;
        if (count < low || count > high) return "usage: " + std::string(usage);
        return {};
    }

    const std::vector<std::string_view>& words_;
    ScriptCommand& command_;
};

// Picks the command by its first word, so words_ must not be empty. Later checks run only while no
// problem has been found, so the first one is reported; the command may then be half filled, and
// the caller drops it.
std::string LineParser::parse(std::string_view rest) {
    const std::string_view name = words_[0];
    std::string problem;
    if (name == "move" || name == "click") {
        const bool click = name == "click";
        command_.kind = click ? Kind::kClick : Kind::kMove;
        problem =
            click ? arguments(2, 3, "click X Y [left|right|middle]") : arguments(2, 2, "move X Y");
        if (problem.empty()) problem = coordinates(1);
        if (problem.empty() && click) problem = button(3);
    } else if (name == "down" || name == "up") {
        command_.kind = name == "down" ? Kind::kDown : Kind::kUp;
        problem =
            arguments(0, 1, name == "down" ? "down [left|right|middle]" : "up [left|right|middle]");
        if (problem.empty()) problem = button(1);
    } else if (name == "key") {
        command_.kind = Kind::kKey;
        problem = arguments(1, 1, "key CODE");
        if (problem.empty()) {
            const auto code = parseNumber(words_[1], 1, kMaxKeyCode);
            if (!code)
                return "key code must be " + range(1, kMaxKeyCode) + ", not '" + word(1) + "'";
            command_.key = static_cast<int>(*code);
        }
    } else if (name == "shot") {
        command_.kind = Kind::kShot;
        // The path is the rest of the line rather than one word, so it may contain spaces, as in
        // shot my picture.bmp.
        command_.path = std::string(trim(rest));
        if (command_.path.empty()) problem = "usage: shot PATH";
    } else if (name == "close") {
        command_.kind = Kind::kClose;
        problem = arguments(0, 0, "close");
    } else {
        problem = "unknown command '" + text::printable(name) +
                  "' (expected move, down, up, click, key, wait, shot or close)";
    }
    return problem;
}

}  // namespace

ParsedScript parseScript(std::string_view text) {
    ScriptParser parser;
    parser.add(text);
    parser.end();
    // After an error the commands before the malformed line are still returned, with no final
    // close added.
    return {parser.takeCommands(), parser.error()};
}

void ScriptParser::add(std::string_view text) {
    while (!text.empty() && !error_ && !ended_) {
        const std::size_t feed = text.find('\n');
        const std::string_view piece = text.substr(0, feed);
        if (!inComment_) {
            const std::size_t hash = piece.find('#');
            const std::string_view kept = piece.substr(0, hash);
            // Checked before appending, so line_ never grows past the limit; exactly 65536 bytes
            // still pass. lineNumber_ counts finished lines, hence the one added for the line
            // still arriving.
            if (line_.size() + kept.size() > kMaxLineBytes) {
                error_ = ScriptError{lineNumber_ + 1, "the line is longer than " +
                                                          std::to_string(kMaxLineBytes) + " bytes"};
                return;
            }
            line_.append(kept);
            inComment_ = hash != std::string_view::npos;
        }
        if (!piece.empty()) lineBegun_ = true;
        // No line feed yet: line_ and inComment_ carry the unfinished line over to the next call.
        if (feed == std::string_view::npos) return;
        completeLine();
        text.remove_prefix(feed + 1);
    }
}

void ScriptParser::end() {
    if (error_ || ended_) return;
    if (lineBegun_) completeLine();
    if (error_) return;
    ScriptCommand close;
    close.kind = Kind::kClose;
    // Trailing waits delay this close, which is added even when the script has a close of its own.
    close.delayMs = pendingWaitMs_;
    commands_.push_back(close);
    ended_ = true;
}

std::vector<ScriptCommand> ScriptParser::takeCommands() { return std::exchange(commands_, {}); }

void ScriptParser::completeLine() {
    ++lineNumber_;
    std::string_view line = line_;
    // A byte-order mark, as some editors write at the start of a UTF-8 file, is not a command.
    if (lineNumber_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    // Drops the carriage return of a CRLF ending. After a comment it was part of the comment and
    // never stored.
    if (!inComment_ && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    parseLine(line);
    line_.clear();
    inComment_ = false;
    lineBegun_ = false;
}

void ScriptParser::parseLine(std::string_view line) {
    const auto words = splitWords(line);
    if (words.empty()) return;
    if (words[0] == "wait") {
        const auto ms = words.size() == 2 ? parseNumber(words[1], 0, kMaxWaitMs) : std::nullopt;
        if (!ms) {
            error_ = ScriptError{lineNumber_,
                                 words.size() == 2
                                     ? "wait must be " + range(0, kMaxWaitMs, " of milliseconds") +
                                           ", not '" + machine::text::printable(words[1]) + "'"
                                     : "usage: wait MS"};
            return;
        }
        // Consecutive waits add up: wait 100 then wait 50 delays the next command by 150 ms. Both
        // terms are bounded, so the sum cannot overflow before the cap applies.
        pendingWaitMs_ = std::min(kMaxWaitMs * 1000, pendingWaitMs_ + *ms);
        return;
    }
    ScriptCommand command;
    command.line = lineNumber_;
    command.delayMs = pendingWaitMs_;
    // trim() and splitWords() break on the same characters, so the trimmed line begins with
    // words[0], and cutting its length leaves the arguments with their inner spaces.
    const auto rest = trim(line).substr(words[0].size());
    if (std::string problem = LineParser(words, command).parse(rest); !problem.empty()) {
        error_ = ScriptError{lineNumber_, std::move(problem)};
        return;
    }
    pendingWaitMs_ = 0;
    commands_.push_back(std::move(command));
}

}  // namespace machine::input
