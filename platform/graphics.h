#pragma once

// The graphics calls the program draws with, in the manner of the classic PC graphics
// libraries: one global set of drawing settings (colour, fill, line and text style, viewport),
// coordinates relative to the viewport, corners inclusive.

namespace graphics {
inline constexpr int kVgaDriver = 9;
inline constexpr int kVgaHighMode = 2;  // 640 x 480, 16 colours
inline constexpr int kSolidFill = 1;
inline constexpr int kDefaultFont = 0;
inline constexpr int kHorizontal = 0;
inline constexpr int kCopyPut = 0;
}  // namespace graphics

// The display driver linked into the program, so that no driver file is read.
struct LinkedGraphicsDriver;
extern const LinkedGraphicsDriver vgaGraphicsDriver;

struct ViewportSettings {
    int left, top, right, bottom, clip;
};
struct FillSettings {
    int pattern, color;
};
struct LineSettings {
    int style;
    unsigned pattern;
    int thickness;
};
struct TextSettings {
    int font, direction, charSize, horizontal, vertical;
};

// Returns a driver number, not examined by the program.
int registerbgidriver(const LinkedGraphicsDriver* driver);
// Enters graphics mode: a black screen and the default settings.
void initgraph(int* graphDriver, int* graphMode, const char* driverPath);
// Back to text mode.
void closegraph();

int getmaxx();
int getmaxy();

void setviewport(int left, int top, int right, int bottom, int clip);
void getviewsettings(ViewportSettings* settings);

void setcolor(int color);
int getcolor();
void setbkcolor(int color);
int getbkcolor();

void setfillstyle(int pattern, int color);
void getfillsettings(FillSettings* settings);
void bar(int x1, int y1, int x2, int y2);

void line(int x1, int y1, int x2, int y2);
void rectangle(int x1, int y1, int x2, int y2);
void setlinestyle(int style, unsigned pattern, int thickness);
void getlinesettings(LineSettings* settings);

void settextstyle(int font, int direction, int charSize);
void gettextsettings(TextSettings* settings);
void settextjustify(int horizontal, int vertical);
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
int textheight(const char* text);

void moveto(int x, int y);
int getx();
int gety();

void getaspectratio(int* xFactor, int* yFactor);
void setaspectratio(int xFactor, int yFactor);

// A saved image needs imagesize bytes; getimage fills them, putimage writes them back with its
// top-left corner at (x, y).
unsigned imagesize(int x1, int y1, int x2, int y2);
void getimage(int x1, int y1, int x2, int y2, void* buffer);
void putimage(int x, int y, const void* buffer, int operation);
