/*
 * Finds the charset of the user's locale by switching LC_CTYPE to it briefly, then switching back.
 */
#include "host/system/locale_charset.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <string>

namespace host {

machine::text::Charset localeCharset() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    // Copied, since the next setlocale call may overwrite the string that current points to.
    const std::string kept = current ? current : "C";
    machine::text::Charset charset = machine::text::Charset::kAscii;
    if (std::setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset && std::strcmp(codeset, "UTF-8") == 0) charset = machine::text::Charset::kUtf8;
    }
    std::setlocale(LC_CTYPE, kept.c_str());
    return charset;
}

}  // namespace host
