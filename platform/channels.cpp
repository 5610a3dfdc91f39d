/*
 * Copies the channel programs between the caller's plain array and the current machine's record.
 */
#include "platform/channels.h"

#include "platform/binding/machine_binding.h"

void recallChannels(std::int16_t programs[16]) {
    const machine::midi::ChannelPrograms kept = platform::currentMachine().recalledChannels();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // A kept value outside 0..127, say 200, comes back as -1, so the caller sees either a
        // valid program or none.
        programs[i] = static_cast<std::int16_t>(kept[i] >= 0 && kept[i] <= 127 ? kept[i] : -1);
    }
}

void keepChannels(const std::int16_t programs[16]) {
    machine::midi::ChannelPrograms kept;
    for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = programs[i];
    platform::currentMachine().keepChannels(kept);
}
