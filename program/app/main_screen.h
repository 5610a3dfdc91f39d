#pragma once

#include <cstdint>

#include "program/sound/channel_button.h"
#include "program/ui/button.h"

// Entry i chooses program number i.
extern Button instrumentButtons[128];
// Entry i stands for MIDI channel i + 2.
extern ChannelButton channelButtons[8];

// Draws the channel buttons (the selected one green, each with the program it had when the
// program last ended, sent again in channel order), the grid of instrument buttons and the Exit
// and Info buttons, laid out from the screen's largest coordinates, then shows the pointer.
void drawMainScreen(Button& exitButton, Button& infoButton, std::int16_t selectedChannel, int maxX,
                    int maxY);

// Keeps each channel's program as it is now, for the next start, which drawMainScreen recalls;
// done after each choice, so that a run that never reaches its end keeps them too.
void keepMainScreenChannels();

// Acts on each left-button release until the user quits with Exit or Escape.
void runMainScreen(Button& exitButton, Button& infoButton, std::int16_t& selectedChannel);
