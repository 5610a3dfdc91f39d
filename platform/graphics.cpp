/*
 * Turns the global drawing calls into operations on the current machine's rasterizer. Plain
 * settings are written to and read from its one RasterState, while drawing, text measuring and
 * image calls go to the rasterizer itself. The machine is looked up again at each call, so the
 * settings belong to whichever machine is bound and do not follow the program to another.
 */
#include "platform/graphics.h"

#include <cstring>

#include "machine/video/framebuffer.h"
#include "platform/binding/machine_binding.h"

// Complete only in this file; the header merely declares it, so callers can pass its address but
// not look inside.
struct LinkedGraphicsDriver {
    int number;
};
const LinkedGraphicsDriver vgaGraphicsDriver{graphics::kVgaDriver};

namespace {

machine::video::Rasterizer& raster() { return platform::currentMachine().raster(); }
machine::video::RasterState& state() { return raster().state(); }

}  // namespace

int registerbgidriver(const LinkedGraphicsDriver* driver) { return driver ? driver->number : -1; }

// Both numbers are outputs only: whatever the caller asked for is overwritten with driver 9 and
// mode 2. Either pointer may be null.
void initgraph(int* graphDriver, int* graphMode, const char* /*driverPath*/) {
    platform::currentMachine().initGraphics();
    if (graphDriver) *graphDriver = graphics::kVgaDriver;
    if (graphMode) *graphMode = graphics::kVgaHighMode;
}

void closegraph() { platform::currentMachine().closeGraphics(); }

int getmaxx() { return pc::screen::kWidth - 1; }
int getmaxy() { return pc::screen::kHeight - 1; }

// Goes through the rasterizer instead of writing the state directly, because a new viewport also
// moves the current position. Any nonzero clip turns clipping on and reads back as 1.
void setviewport(int left, int top, int right, int bottom, int clip) {
    raster().setViewport({left, top, right, bottom, clip != 0});
}

void getviewsettings(ViewportSettings* settings) {
    const auto& v = state().viewport;
    *settings = {v.left, v.top, v.right, v.bottom, v.clip ? 1 : 0};
}

void setcolor(int color) { state().color = color; }
int getcolor() { return state().color; }
void setbkcolor(int color) { state().backgroundColor = color; }
int getbkcolor() { return state().backgroundColor; }

// Draws nothing by itself; the pair is kept for later bar() calls.
void setfillstyle(int pattern, int color) {
    state().fillPattern = pattern;
    state().fillColor = color;
}

void getfillsettings(FillSettings* settings) {
    *settings = {state().fillPattern, state().fillColor};
}

void bar(int x1, int y1, int x2, int y2) { raster().bar(x1, y1, x2, y2); }
void line(int x1, int y1, int x2, int y2) { raster().line(x1, y1, x2, y2); }
void rectangle(int x1, int y1, int x2, int y2) { raster().rectangle(x1, y1, x2, y2); }

// Kept so that getlinesettings() can give it back; the rasterizer draws lines solid and one pixel
// wide regardless.
void setlinestyle(int style, unsigned pattern, int thickness) {
    state().lineStyle = style;
    state().linePattern = pattern;
    state().lineThickness = thickness;
}

void getlinesettings(LineSettings* settings) {
    *settings = {state().lineStyle, state().linePattern, state().lineThickness};
}

// The rasterizer limits the size to 1..10, so gettextsettings() may report another size than the
// one passed here.
void settextstyle(int font, int direction, int charSize) {
    raster().setTextStyle(font, direction, charSize);
}

void gettextsettings(TextSettings* settings) {
    const auto& s = state();
    *settings = {s.textFont, s.textDirection, s.textSize, s.textHorizontal, s.textVertical};
}

void settextjustify(int horizontal, int vertical) {
    state().textHorizontal = horizontal;
    state().textVertical = vertical;
}

// The null check must come first, since the rasterizer takes a string_view, which cannot be built
// from a null pointer.
void outtextxy(int x, int y, const char* text) {
    if (text) raster().outText(x, y, text);
}

int textwidth(const char* text) { return text ? raster().textWidth(text) : 0; }
// The height does not depend on the text, so even null is accepted.
int textheight(const char* /*text*/) { return raster().textHeight(); }

void moveto(int x, int y) {
    state().positionX = x;
    state().positionY = y;
}
int getx() { return state().positionX; }
int gety() { return state().positionY; }

void getaspectratio(int* xFactor, int* yFactor) {
    *xFactor = state().aspectX;
    *yFactor = state().aspectY;
}

void setaspectratio(int xFactor, int yFactor) {
    state().aspectX = xFactor;
    state().aspectY = yFactor;
}

// Computed from the corners alone, without a machine, so it can be called before initgraph().
unsigned imagesize(int x1, int y1, int x2, int y2) {
    return static_cast<unsigned>(machine::video::Rasterizer::imageSize(x1, y1, x2, y2));
}

// The buffer must hold at least imagesize() bytes for the same corners; a null one leaves the call
// without effect.
void getimage(int x1, int y1, int x2, int y2, void* buffer) {
    if (buffer) raster().getImage(x1, y1, x2, y2, buffer);
}

void putimage(int x, int y, const void* buffer, int operation) {
    if (buffer) raster().putImage(x, y, buffer, operation);
}
