/*
 * Passes lines to a callback until hushed, remembering per topic what each was last said about.
 */
#include "host/follow/announcer.h"

namespace host {

void Announcer::say(const std::string& line) const {
    if (!hushed_ && say_) say_(line);
}

void Announcer::sayOnce(Topic topic, const std::string& line, const std::string& about) {
    auto& said = said_[index(topic)];
    if (said == about) return;
    say(line);
    said = about;
}

}  // namespace host
