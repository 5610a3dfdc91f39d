/*
 * Passes a path through printable() with a limit of 1024, for use in messages.
 */
#include "host/system/shown_path.h"

#include "machine/text/printable.h"

namespace host {

namespace {

constexpr std::size_t kShownPathLimit = 1024;

}  // namespace

std::string shownPath(std::string_view path) {
    return machine::text::printable(path, kShownPathLimit);
}

}  // namespace host
