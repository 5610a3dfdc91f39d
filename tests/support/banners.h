#pragma once

#include <string>

namespace test {

// What the program prints on standard output when it starts, and when it ends.
inline const std::string kStartBanner =
    "KORVATUN v2.5  --  released 12 March 1994 by the Korvatun Crew, Kuopio, Finland\n";
inline const std::string kExitBanner = kStartBanner +
                                       "\n"
                                       "Used to change the sound of MT-32's channels 2-9.\n"
                                       "This is called \"Program Change\" in MIDI terminology.\n"
                                       "A mouse is required.\n";

}  // namespace test
