// The browser's keys reach the program as a PC's keyboard gave them, as the window's do: text as
// ASCII, the control keys as their codes, the extended keys as the prefix and their scan codes,
// and nothing for the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/web/key_names.h"
#include "pc/keys.h"

namespace {

TEST(BrowserKeys, GiveThePcsCodes) {
    namespace scan = pc::key::scan;
    constexpr int x = pc::key::kExtended;
    const struct {
        std::string key;
        std::vector<int> codes;
    } cases[] = {
        {"a", {'a'}},
        {"A", {'A'}},
        {" ", {' '}},
        {"~", {'~'}},
        {"Enter", {pc::key::kEnter}},
        {"Escape", {pc::key::kEscape}},
        {"Tab", {pc::key::kTab}},
        {"Backspace", {pc::key::kBackspace}},
        {"ArrowUp", {x, scan::kUp}},
        {"ArrowDown", {x, scan::kDown}},
        {"ArrowLeft", {x, scan::kLeft}},
        {"ArrowRight", {x, scan::kRight}},
        {"Home", {x, scan::kHome}},
        {"End", {x, scan::kEnd}},
        {"PageUp", {x, scan::kPageUp}},
        {"PageDown", {x, scan::kPageDown}},
        {"Insert", {x, scan::kInsert}},
        {"Delete", {x, scan::kDelete}},
        {"F1", {x, scan::kF1}},
        {"F9", {x, scan::kF1 + 8}},
        {"F10", {x, scan::kF1 + 9}},
        {"F11", {x, scan::kF11}},
        {"F12", {x, scan::kF12}},
        // Keys a PC gave nothing for, or that type no ASCII.
        {"F0", {}},
        {"F01", {}},
        {"F13", {}},
        {"F", {'F'}},  // the letter, not a function key
        {"Fx", {}},
        {"Shift", {}},
        {"Dead", {}},
        {"Unidentified", {}},
        {"", {}},
        {"\xC3\xA4", {}},  // a-umlaut, two bytes of UTF-8
        {"\x7F", {}},
        {"\x01", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::browserKeyCodes(c.key), c.codes) << "key '" << c.key << "'";
    }
}

}  // namespace
