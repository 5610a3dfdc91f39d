#include "program/sound/channel_button.h"

#include "pc/colors.h"
#include "pc/mpu401.h"
#include "platform/graphics.h"
#include "program/sound/mpu_driver.h"
#include "program/sound/timbre_names.h"
#include "program/ui/bevel.h"
#include "program/ui/mouse.h"

namespace {

// Channel 1's command and status bytes, less one: channels count from 1.
constexpr std::uint8_t kWantToSendDataBefore = pc::mpu401::kFirstWantToSendData - 1;
constexpr std::uint8_t kProgramChangeBefore = 0xC0 - 1;

}  // namespace

// channel, x and y are left as the object's storage had them: the program's channel buttons
// are static, so they start at 0.
ChannelButton::ChannelButton()
    : program(-1),
      height(35),
      width(75),
      faceColor(pc::color::kBlue),
      shadowColor(pc::color::kDarkGrey),
      lightColor(pc::color::kLightBlue) {}

void ChannelButton::setPosition(std::int16_t newX, std::int16_t newY) {
    x = newX;
    y = newY;
}

void ChannelButton::setColors(std::int16_t face, std::int16_t shadow, std::int16_t light) {
    faceColor = face;
    shadowColor = shadow;
    lightColor = light;
}

void ChannelButton::setChannel(std::int16_t newChannel) { channel = newChannel; }

// The data bytes go out whatever the command returned: a failure is the driver's handler's to
// deal with.
void ChannelButton::setProgram(std::int16_t p) {
    program = p;
    if (p < 0) return;
    mpuCommand(static_cast<std::uint8_t>(kWantToSendDataBefore + channel));
    mpuPutData(static_cast<std::uint8_t>(kProgramChangeBefore + channel));
    mpuPutData(static_cast<std::uint8_t>(p));
}

void ChannelButton::draw() {
    mouse.hide();
    setfillstyle(graphics::kSolidFill, faceColor);
    bar(x, y, x + width - 1, y + height - 1);
    setcolor(pc::color::kBlack);
    rectangle(x, y, x + width - 1, y + height - 1);
    drawRaisedBevel(static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y + 1),
                    static_cast<std::int16_t>(x + width - 2),
                    static_cast<std::int16_t>(y + height - 2), 2, shadowColor, 2, lightColor);
    drawSunkenBevel(static_cast<std::int16_t>(x + 3), static_cast<std::int16_t>(y + height / 2),
                    static_cast<std::int16_t>(x + width - 4),
                    static_cast<std::int16_t>(y + height - 5), 1, shadowColor, 1, lightColor);

    // One character, '0' + channel, whatever the channel: 10 shows as ':'.
    const char digit[2] = {static_cast<char>('0' + channel), '\0'};
    settextstyle(graphics::kDefaultFont, graphics::kHorizontal, 1);
    int tx = x + (width - textwidth(digit)) / 2;
    int ty = y + (height / 2 - textheight(digit)) / 2;
    setcolor(shadowColor);
    outtextxy(tx + 1, ty + 1, digit);
    setcolor(lightColor);
    outtextxy(tx, ty, digit);

    // A program outside the table has no name to show (the program only chooses 0-127).
    if (program >= 0 && program < 128) {
        const char* name = timbreNames[program];
        settextstyle(graphics::kDefaultFont, graphics::kHorizontal, 1);
        tx = x + (width - textwidth(name)) / 2;
        ty = y + height / 2 + (height / 2 - textheight(name) - 4) / 2;
        setcolor(pc::color::kWhite);
        outtextxy(tx + 1, ty + 1, name);
    }
    mouse.show();
}

std::int16_t ChannelButton::hit(std::int16_t px, std::int16_t py) {
    return px >= x && px < x + width && py >= y && py < y + height;
}
