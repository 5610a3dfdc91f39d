/*
 * Sets out the facts that tell one kind of source from another, and the words for a port's kind.
 * Each factory writes its own facts over the defaults of SourceInfo, so a field it does not
 * mention keeps the value given in the header.
 */
#include "host/follow/midi_port.h"

namespace host {

const char* portKindWords(PortKind kind) {
    switch (kind) {
        case PortKind::kHardware: return "a device";
        case PortKind::kSynth: return "makes sound";
        case PortKind::kApplication: return "another program";
        case PortKind::kUnknown: break;
    }
    return "kind not known";
}

SourceInfo SourceInfo::alsa(bool virtualPort) {
    SourceInfo info;
    info.kind = Kind::kAlsa;
    info.virtualPort = virtualPort;
    info.takesItsOnePort = virtualPort;
    info.namesEndInAnAddress = true;
    // The std::string around the conditional makes the + join strings; the trailing space stands
    // before the quoted name, as in "virtual ALSA output port 'x'".
    info.portWords = std::string(virtualPort ? "virtual " : "") + "ALSA output port ";
    return info;
}

SourceInfo SourceInfo::jack(bool virtualPort) {
    SourceInfo info;
    info.kind = Kind::kJack;
    info.virtualPort = virtualPort;
    info.takesItsOnePort = virtualPort;
    info.portWords = std::string(virtualPort ? "virtual " : "") + "JACK output port ";
    return info;
}

SourceInfo SourceInfo::file() {
    SourceInfo info;
    info.kind = Kind::kFile;
    info.takesItsOnePort = true;
    info.waiting = Waiting::kForItsPath;
    return info;
}

SourceInfo SourceInfo::webMidi() {
    SourceInfo info;
    info.kind = Kind::kWebMidi;
    info.refusalKeepsPort = true;
    info.portWords = "Web MIDI output ";
    return info;
}

}  // namespace host
