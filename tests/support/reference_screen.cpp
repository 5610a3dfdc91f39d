#include "support/reference_screen.h"

#include <sstream>

#include "machine/video/font.h"

namespace test {

ReferenceScreen::ReferenceScreen(int background)
    : pixels_(static_cast<std::size_t>(kWidth * kHeight), background) {}

void ReferenceScreen::set(int x, int y, int color) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    pixels_[static_cast<std::size_t>(y * kWidth + x)] = color;
}

void ReferenceScreen::fill(int x1, int y1, int x2, int y2, int color) {
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) set(x, y, color);
    }
}

void ReferenceScreen::outline(int x1, int y1, int x2, int y2, int color) {
    fill(x1, y1, x2, y1, color);
    fill(x1, y2, x2, y2, color);
    fill(x1, y1, x1, y2, color);
    fill(x2, y1, x2, y2, color);
}

void ReferenceScreen::text(int x, int y, const std::string& text, int color, int size) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = machine::video::glyphFor(static_cast<unsigned char>(text[i]));
        const int left = x + static_cast<int>(i) * 8 * size;
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                if (!(glyph.rows[static_cast<std::size_t>(row)] & (0x80 >> column))) continue;
                fill(left + column * size, y + row * size, left + column * size + size - 1,
                     y + row * size + size - 1, color);
            }
        }
    }
}

void ReferenceScreen::raisedBevel(int x1, int y1, int x2, int y2, int shadowWidth, int shadow,
                                  int lightWidth, int light) {
    // Light first, so that the shadow's pixels win where the two would meet.
    for (int i = 0; i < lightWidth; ++i) {
        fill(x1 + i, y1, x1 + i, y2 - i - 1, light);
        fill(x1, y1 + i, x2 - i - 1, y1 + i, light);
    }
    for (int i = 0; i < shadowWidth; ++i) {
        fill(x2 - i, y1 + i, x2 - i, y2, shadow);
        fill(x1 + i, y2 - i, x2, y2 - i, shadow);
    }
}

void ReferenceScreen::sunkenBevel(int x1, int y1, int x2, int y2, int shadowWidth, int shadow,
                                  int lightWidth, int light) {
    for (int i = 0; i < lightWidth; ++i) {
        fill(x2 - i, y1 + i + 1, x2 - i, y2, light);
        fill(x1 + i + 1, y2 - i, x2, y2 - i, light);
    }
    for (int i = 0; i < shadowWidth; ++i) {
        fill(x1 + i, y1, x1 + i, y2 - i, shadow);
        fill(x1, y1 + i, x2 - i, y1 + i, shadow);
    }
}

void ReferenceScreen::pushButton(int x, int y, int width, int height, const std::string& label,
                                 const ButtonLook& look, bool pressed) {
    const int x2 = x + width - 1;
    const int y2 = y + height - 1;
    fill(x, y, x2, y2, look.face);
    outline(x, y, x2, y2, look.border);
    int offset = 0;
    if (pressed) {
        fill(x, y + 1, x2, y + 1, look.border);
        fill(x + 1, y, x + 1, y2, look.border);
        raisedBevel(x + 2, y + 2, x2 - 1, y2 - 1, 1, look.shadow, 1, look.light);
        offset = 1;
    } else {
        raisedBevel(x + 1, y + 1, x2 - 1, y2 - 1, 2, look.shadow, 1, look.light);
    }
    if (label.empty()) return;
    const int tx = x + (width - 8 * static_cast<int>(label.size())) / 2 + offset;
    const int ty = y + (height - 8) / 2 + offset;
    text(tx + 1, ty + 1, label, look.shadow);
    text(tx, ty, label, look.text);
}

void ReferenceScreen::channelButton(int x, int y, int channel, bool selected,
                                    const std::string& name) {
    const int face = selected ? 2 : 1;
    const int shadow = selected ? 3 : 8;
    const int light = selected ? 10 : 9;
    fill(x, y, x + 74, y + 34, face);
    outline(x, y, x + 74, y + 34, 0);
    raisedBevel(x + 1, y + 1, x + 73, y + 33, 2, shadow, 2, light);
    sunkenBevel(x + 3, y + 17, x + 71, y + 30, 1, shadow, 1, light);
    const std::string digit(1, static_cast<char>('0' + channel));
    text(x + 34, y + 5, digit, shadow);
    text(x + 33, y + 4, digit, light);
    if (!name.empty()) {
        const int tx = x + (75 - 8 * static_cast<int>(name.size())) / 2;
        text(tx + 1, y + 17 + (17 - 8 - 4) / 2 + 1, name, 15);
    }
}

void ReferenceScreen::mainScreen(int selectedChannel, const std::vector<std::string>& channelNames) {
    fill(0, 0, 639, 479, 8);
    text(255, 46, "KORVATUN", 3, 2);
    for (int i = 0; i < 8; ++i) {
        const std::string name = i < static_cast<int>(channelNames.size()) ? channelNames[static_cast<std::size_t>(i)] : "";
        channelButton(3 + 80 * i, 5, i + 2, i == selectedChannel, name);
    }
    const ButtonLook instrument{5, 1, 13, 7, 0};
    for (int i = 0; i < 128; ++i) {
        pushButton(3 + 80 * (i % 8), 66 + 24 * (i / 8), 75, 19,
                   timbreNameList()[static_cast<std::size_t>(i)], instrument);
    }
    pushButton(562, 455, 75, 19, "Exit", ButtonLook{});
    pushButton(482, 455, 75, 19, "Info", ButtonLook{});
}

void ReferenceScreen::titledWindow(int x, int y, int width, int height, const std::string& title) {
    const int x2 = x + width - 1;
    const int y2 = y + height - 1;
    fill(x, y, x2, y2, 7);
    outline(x, y, x2, y2, 1);
    outline(x + 4, y + 13, x + width - 5, y + height - 5, 1);
    // The green band between the outlines: 3 pixels at the sides and bottom, 12 at the top.
    fill(x + 1, y + 1, x + 3, y2 - 1, 2);
    fill(x2 - 3, y + 1, x2 - 1, y2 - 1, 2);
    fill(x + 1, y + 1, x2 - 1, y + 12, 2);
    fill(x + 1, y2 - 3, x2 - 1, y2 - 1, 2);
    text(x + (width - 8 * static_cast<int>(title.size())) / 2, y + 3, title, 10);
}

std::string differences(const std::vector<int>& actual, const std::vector<int>& expected) {
    if (actual.size() != expected.size()) return "the pictures differ in size";
    std::ostringstream out;
    int count = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        if (++count <= 8) {
            out << "pixel (" << i % 640 << ", " << i / 640 << ") is colour " << actual[i]
                << ", expected " << expected[i] << "\n";
        }
    }
    if (count == 0) return "";
    out << count << " pixels differ";
    return out.str();
}

const std::vector<std::string>& timbreNameList() {
    static const std::vector<std::string> names = {
        "AcPiano1", "AcPiano2", "AcPiano3", "ElPiano1", "ElPiano2", "ElPiano3", "ElPiano4", "Honkytnk",
        "ElOrgan1", "ElOrgan2", "ElOrgan3", "ElOrgan4", "PipeOrg1", "PipeOrg2", "PipeOrg3", "Acordion",
        "Harpsi1",  "Harpsi2",  "Harpsi3",  "Clavi1",   "Clavi2",   "Clavi3",   "Celesta1", "Celesta2",
        "SynBras1", "SynBras2", "SynBras3", "SynBras4", "SynBass1", "SynBass2", "SynBass3", "SynBass4",
        "Fantasy",  "HarmoPan", "Chorale",  "Glasses",  "Sndtrack", "Atmspher", "WarmBell", "FunnyVox",
        "EchoBell", "IceRain",  "Oboe2001", "EchoPan",  "DocSolo",  "Schldaze", "Bllsnger", "SqrWave",
        "StrSect1", "StrSect2", "StrSect3", "Pzzicato", "Violin1",  "Violin2",  "Cello1",   "Cello2",
        "Cntrbass", "Harp1",    "Harp2",    "Guitar1",  "Guitar2",  "ElGuit1",  "ElGuit2",  "Sitar",
        "AcBass1",  "AcBass2",  "ElBass1",  "ElBass2",  "SlpBass1", "SlpBass2", "Frtless1", "Frtless2",
        "Flute1",   "Flute2",   "Piccolo1", "Piccolo2", "Recorder", "PanPipes", "Sax1",     "Sax2",
        "Sax3",     "Sax4",     "Clrinet1", "Clrinet2", "Oboe",     "EngHorn",  "Bassoon",  "Hrmonica",
        "Trumpet1", "Trumpet2", "Trmbone1", "Trmbone2", "FrHorn1",  "FrHorn2",  "Tuba",     "BrsSect1",
        "BrsSect2", "Vibe1",    "Vibe2",    "SynMllet", "Windbell", "Glock",    "TubeBell", "Xylphone",
        "Marimba",  "Koto",     "Sho",      "Shkhachi", "Whistle1", "Whistle2", "Bttlblow", "Brthpipe",
        "Timpani",  "MelTom",   "DepSnare", "ElPerc1",  "ElPerc2",  "Taiko",    "TaikoRim", "Cymbal",
        "Cstanets", "Triangle", "OrcheHit", "Tlephone", "BrdTweet", "1NoteJam", "Wtrbells", "JungTune",
    };
    return names;
}

}  // namespace test
