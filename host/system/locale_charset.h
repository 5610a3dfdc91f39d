#pragma once

#include "machine/text/printable.h"

namespace host {

// The charset of the user's locale (LC_ALL, LC_CTYPE, LANG), which a terminal showing stderr
// reads it in: UTF-8 or, for any other, ASCII. The process's own locale is left as it was
// (the C locale the program's code relies on). Call it before any second thread starts:
// setlocale is not safe beside one.
machine::text::Charset localeCharset();

}  // namespace host
