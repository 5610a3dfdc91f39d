#pragma once

#include <string>
#include <string_view>

namespace machine::text {

// `text` (UTF-8) with each letter folded to one case, in every script that has case, so that two
// names that differ only in case fold to the same text: "MT-32", "mt-32"; "Синтезатор",
// "СИНТЕЗАТОР"; "Σύνθεση", "ΣΎΝΘΕΣΗ". Each letter folds to one letter (German sharp s stays as it
// is); bytes that are not UTF-8 are kept as they are.
std::string foldedCase(std::string_view text);

}  // namespace machine::text
