#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "host/setup/channel_setup.h"
#include "host/system/environment.h"

namespace host {

// The desktop's files of the channels: where they are kept, read and written whole, and written
// as a MIDI file.

// Where the channels are kept: $XDG_STATE_HOME/korvatun/channels, or
// $HOME/.local/state/korvatun/channels when XDG_STATE_HOME is unset, empty or not an absolute
// path. Empty when HOME is needed and is not an absolute path either.
std::string channelsFile(const Environment& environment);

// A channels file holds 16 short lines: far fewer bytes than this.
inline constexpr std::size_t kMaxChannelsFileBytes = 4 * 1024;

// Reads the channels file at `path`. A missing file (none kept yet) is `missing` and no error.
// One that cannot be read (no permission, not a regular file, larger than kMaxChannelsFileBytes)
// is one line naming the file and why; a FIFO is never waited on. A bad line is parseChannels'
// error.
ChannelsRead readChannelsFile(const std::string& path);

// Keeps `programs` in the channels file at `path`, replaced whole so that it is the old or the
// new file, never a part. A missing file is made (0644 less the umask), with any missing folder
// above it (0700 less the umask); a link at `path` is followed. Nothing on success; else one
// line naming the file and why.
std::optional<std::string> writeChannelsFile(const std::string& path, const Programs& programs);

// Writes setupMidiFile's bytes to `path`, replaced whole; a missing file is made (0644 less the
// umask), with any missing folder above it. Nothing on success; else one line naming the file
// and why.
std::optional<std::string> writeSetupMidiFile(const std::string& path, const Programs& programs);

}  // namespace host
