#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace machine::text {

// What a reader of a line can be given beyond ASCII: nothing, or UTF-8 characters as themselves.
enum class Charset { kAscii, kUtf8 };

// How long a quoted text is by default, in characters.
inline constexpr std::size_t kPrintableLimit = 64;

// `text` as a message may quote it on one line, the one way every line that carries text from
// outside (a setting's value, a path, a port's name, a library's error) shows it: newline,
// carriage return and tab as "\n", "\r" and "\t", other control bytes (C0, DEL, and C1
// characters in either charset), NUL and every byte that `charset` cannot carry as "\x1B", a
// backslash as "\\". In kUtf8 a valid UTF-8 character is itself and each byte of an invalid
// form (overlong, a surrogate, beyond U+10FFFF, cut short, a stray continuation) is escaped; in
// kAscii every byte beyond ASCII is escaped. No longer than `limit` characters (a character or
// an escape each counts one), a longer text cut between two of them and ended with "...".
std::string printable(std::string_view text, std::size_t limit, Charset charset);

// The same in the charset of the process's lines (outputCharset()).
std::string printable(std::string_view text, std::size_t limit = kPrintableLimit);

// The charset the process's lines are read in, as its host learned it once at start (the
// locale's on a desktop, UTF-8 in a browser); kAscii until it is set. Safe from any thread.
void setOutputCharset(Charset charset);
Charset outputCharset();

}  // namespace machine::text
