// The MT-32 preset names the channel buttons show.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "program/sound/timbre_names.h"

namespace {

// Pins down the table that maps a program number to its name. Five known entries, from the first
// to the last, catch a row slipped in or left out, which would shift later names; a full pass then
// checks lengths and uniqueness.
TEST(TimbreNames, NameEveryProgramAtItsNumber) {
    ASSERT_EQ(std::size(timbreNames), 128u);
    const struct {
        int program;
        const char* name;
    } known[] = {
        {0, "AcPiano1"}, {63, "Sitar"}, {85, "EngHorn"}, {106, "Sho"}, {127, "JungTune"},
    };
    for (const auto& k : known) {
        ASSERT_NE(timbreNames[k.program], nullptr) << "program " << k.program;
        EXPECT_STREQ(timbreNames[k.program], k.name) << "program " << k.program;
    }
}

// Each fits a channel button's name field (3 to 8 characters), and no two programs look alike.
TEST(TimbreNames, AreDistinctAndThreeToEightCharactersLong) {
    std::set<std::string> names;
    std::set<std::string> shortest;
    // One above the longest length allowed, so the first valid name replaces it.
    std::size_t shortestLength = 9;
    for (std::size_t program = 0; program < std::size(timbreNames); ++program) {
        const char* name = timbreNames[program];
        // Must stop the test here, since strlen on null is undefined.
        ASSERT_NE(name, nullptr) << "program " << program;
        const std::size_t length = std::strlen(name);
        EXPECT_GE(length, 3u) << "program " << program << ": \"" << name << "\"";
        EXPECT_LE(length, 8u) << "program " << program << ": \"" << name << "\"";
        EXPECT_TRUE(names.insert(name).second)
            << "program " << program << ": \"" << name << "\" again";
        // A strictly shorter name discards those held: Sho (3) would clear Sitar (5). Ties are
        // kept together.
        if (length < shortestLength) {
            shortestLength = length;
            shortest.clear();
        }
        if (length == shortestLength) shortest.insert(name);
    }
    // Comparing whole sets also fails if a second three-letter name appears.
    EXPECT_EQ(shortest, std::set<std::string>{"Sho"});
}

}  // namespace
