/*
 * Copies the graphics library's current settings into the object and later sets them again, so
 * that drawing code can change them in between. save() must come before restore(), which writes
 * back whatever the fields hold.
 */
#include "program/ui/graph_state.h"

#include "platform/graphics.h"

namespace {

std::int16_t narrow(int value) { return static_cast<std::int16_t>(value); }

}  // namespace

void GraphState::save() {
    ViewportSettings view;
    getviewsettings(&view);
    viewLeft = narrow(view.left);
    viewTop = narrow(view.top);
    viewRight = narrow(view.right);
    viewBottom = narrow(view.bottom);
    viewClip = narrow(view.clip);

    FillSettings fill;
    getfillsettings(&fill);
    fillPattern = narrow(fill.pattern);
    fillColor = narrow(fill.color);

    LineSettings lineSettings;
    getlinesettings(&lineSettings);
    lineStyle = narrow(lineSettings.style);
    // Kept unsigned, since the pattern is a 16-bit mask whose top bit may be set: 0xFFFF stays
    // 65535 here, where narrow would give -1.
    linePattern = static_cast<std::uint16_t>(lineSettings.pattern);
    lineThickness = narrow(lineSettings.thickness);

    TextSettings text;
    gettextsettings(&text);
    textFont = narrow(text.font);
    textDirection = narrow(text.direction);
    textSize = narrow(text.charSize);
    textHorizontal = narrow(text.horizontal);
    textVertical = narrow(text.vertical);

    positionX = narrow(getx());
    positionY = narrow(gety());

    int xFactor = 0, yFactor = 0;
    getaspectratio(&xFactor, &yFactor);
    aspectX = narrow(xFactor);
    aspectY = narrow(yFactor);

    color = narrow(getcolor());
    bkColor = narrow(getbkcolor());
}

void GraphState::restore() {
    // The viewport comes first because setviewport moves the current position to the new
    // viewport's origin; moveto has to follow it, with coordinates relative to that viewport.
    setviewport(viewLeft, viewTop, viewRight, viewBottom, viewClip);
    setfillstyle(fillPattern, fillColor);
    setlinestyle(lineStyle, linePattern, lineThickness);
    settextstyle(textFont, textDirection, textSize);
    settextjustify(textHorizontal, textVertical);
    moveto(positionX, positionY);
    setaspectratio(aspectX, aspectY);
    setcolor(color);
    setbkcolor(bkColor);
}
