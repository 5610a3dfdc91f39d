// The desktop icon: at its large sizes a part of the program's own main screen, fitted into each
// square of the icon theme; at its small sizes a picture drawn pixel by pixel in the palette's
// colours. The build's shot is compared with the reference painting of the main screen, each large
// icon with a plain reference fitting of that shot, byte for byte, and make_icon itself with the
// same reference on small pictures made to show its faults: an enlargement by a whole factor that
// blurs, a shrink that drops pixels (1-pixel stripes halved come out black or white, not grey),
// bars on the wrong side. Each small icon is compared with its picture read plainly, and every size
// the theme needs must be there, square, of more than one colour, and the small ones drawn, not
// averaged: only the palette's colours, with a part of them standing out from the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/frame_difference.h"
#include "support/png_file.h"
#include "support/reference_screen.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include "machine/video/palette.h"

namespace {

// The rectangle of a picture an icon shows.
struct Part {
    int left = 0, top = 0, width = 0, height = 0;
};

constexpr Part kIconPart{KORVATUN_ICON_PART};
// "SIZE=PATH": the sizes fitted from the shot, and those drawn pixel by pixel.
const char* const kFittedOutputs[] = {KORVATUN_ICON_FITTED_OUTPUTS};
const char* const kDrawnOutputs[] = {KORVATUN_ICON_DRAWN_OUTPUTS};

struct Output {
    int size = 0;
    std::string path;
};

Output parseOutput(const std::string& output) {
    const auto equals = output.find('=');
    return {std::stoi(output.substr(0, equals)), output.substr(equals + 1)};
}

// Every sample an icon of `size` must hold, before it is rounded to a byte: the part centred in
// the square, its longer side filling it and its aspect kept to the nearest pixel; each of its
// pixels the mean of the picture's colours under it, each picture pixel weighted by how much of
// it lies under; transparent black around it.
std::vector<double> referenceIcon(const test::RgbPicture& picture, const Part& part, int size) {
    const double longer = std::max(part.width, part.height);
    const auto fitted = [&](int side) {
        return std::max(1, static_cast<int>(std::lround(side * size / longer)));
    };
    const int width = fitted(part.width), height = fitted(part.height);
    const int left = (size - width) / 2, top = (size - height) / 2;
    // What of each picture pixel lies under icon pixel i, along an axis.
    const auto overlap = [](int i, int from, int to, int j) {
        const double begin = static_cast<double>(i) * from / to;
        const double end = static_cast<double>(i + 1) * from / to;
        return std::max(0.0, std::min(end, j + 1.0) - std::max(begin, static_cast<double>(j)));
    };
    std::vector<double> icon(static_cast<std::size_t>(size) * size * 4, 0.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sums[3] = {}, area = 0;
            for (int j = 0; j < part.height; ++j) {
                const double down = overlap(y, part.height, height, j);
                if (down == 0) continue;
                for (int i = 0; i < part.width; ++i) {
                    const double weight = down * overlap(x, part.width, width, i);
                    const std::size_t from =
                        (static_cast<std::size_t>(part.top + j) * picture.width +
                         static_cast<std::size_t>(part.left + i)) *
                        3;
                    for (int c = 0; c < 3; ++c) sums[c] += weight * picture.rgb[from + c];
                    area += weight;
                }
            }
            const std::size_t to =
                (static_cast<std::size_t>(top + y) * size + static_cast<std::size_t>(left + x)) * 4;
            for (int c = 0; c < 3; ++c) icon[to + c] = sums[c] / area;
            icon[to + 3] = 255;
        }
    }
    return icon;
}

// "" when every byte of `icon` is its reference sample rounded to the nearest whole number (a
// sample halfway between two may go either way); else the first few pixels that are not, and how
// many.
std::string differences(const test::RgbaPicture& icon, const std::vector<double>& expected) {
    std::ostringstream out;
    int count = 0;
    const std::size_t pixels = std::min(icon.rgba.size(), expected.size()) / 4;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        const auto wrong = [&](int c) {
            return std::abs(icon.rgba[pixel * 4 + c] - expected[pixel * 4 + c]) > 0.5 + 1e-6;
        };
        if (!wrong(0) && !wrong(1) && !wrong(2) && !wrong(3)) continue;
        if (++count > 5) continue;
        out << "(" << pixel % icon.width << ", " << pixel / icon.width << "): RGBA";
        for (int c = 0; c < 4; ++c) out << " " << int{icon.rgba[pixel * 4 + c]};
        out << ", expected";
        for (int c = 0; c < 4; ++c) out << " " << expected[pixel * 4 + c];
        out << "\n";
    }
    if (count > 0) out << count << " pixels differ\n";
    return out.str();
}

TEST(BuiltIcon, ShotIsTheMainScreenWithChannel5SelectedAndNoTimbre) {
    const auto shot = test::readPng(KORVATUN_ICON_SHOT);
    ASSERT_TRUE(shot) << KORVATUN_ICON_SHOT;
    test::ReferenceScreen expected;
    expected.mainScreen(3, {});
    EXPECT_EQ(test::differences(test::toColorIndices(*shot), expected.pixels()), "");
}

TEST(BuiltIcon, EachSizeIsTheShotsPartFittedIntoItsSquare) {
    const auto shot = test::readPng(KORVATUN_ICON_SHOT);
    ASSERT_TRUE(shot) << KORVATUN_ICON_SHOT;
    for (const std::string output : kFittedOutputs) {
        SCOPED_TRACE(output);
        const auto [size, path] = parseOutput(output);
        const auto icon = test::readRgbaPng(path);
        ASSERT_TRUE(icon);
        ASSERT_EQ(icon->width, size);
        ASSERT_EQ(icon->height, size);
        EXPECT_EQ(differences(*icon, referenceIcon(*shot, kIconPart, size)), "");
    }
}

// The pictures of a file of drawn sizes, read as plainly as can be: each "size N" line and the N
// lines after it that are neither empty nor comments, by N.
std::map<int, std::vector<std::string>> readPictures(const std::string& text) {
    std::map<int, std::vector<std::string>> pictures;
    std::istringstream lines(text);
    std::vector<std::string>* picture = nullptr;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("size ", 0) == 0) {
            picture = &pictures[std::stoi(line.substr(5))];
        } else if (picture) {
            picture->push_back(line);
        }
    }
    return pictures;
}

// RGBA of a picture's pixels, each digit its colour in the palette.
std::vector<double> paintedPicture(const std::vector<std::string>& rows) {
    std::vector<double> rgba;
    for (const std::string& row : rows) {
        for (const char digit : row) {
            const int index = std::stoi(std::string(1, digit), nullptr, 16);
            const auto& color = machine::video::kDefaultPalette[static_cast<std::size_t>(index)];
            rgba.insert(rgba.end(), {static_cast<double>(color.r), static_cast<double>(color.g),
                                     static_cast<double>(color.b), 255.0});
        }
    }
    return rgba;
}

TEST(BuiltIcon, EachSmallSizeIsItsPicturePaintedInThePalette) {
    const auto pictures = readPictures(test::readFile(KORVATUN_ICON_PICTURES));
    for (const std::string output : kDrawnOutputs) {
        SCOPED_TRACE(output);
        const auto [size, path] = parseOutput(output);
        ASSERT_EQ(pictures.count(size), 1u);
        const auto& rows = pictures.at(size);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(size));
        for (const std::string& row : rows) ASSERT_EQ(row.size(), static_cast<std::size_t>(size));
        const auto icon = test::readRgbaPng(path);
        ASSERT_TRUE(icon);
        ASSERT_EQ(icon->width, size);
        ASSERT_EQ(icon->height, size);
        EXPECT_EQ(differences(*icon, paintedPicture(rows)), "");
    }
}

// WCAG's relative luminance of an sRGB colour, and the contrast ratio of two (1 to 21).
double luminance(const std::uint8_t* rgb) {
    const auto linear = [](std::uint8_t sample) {
        const double c = sample / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

double contrast(const std::uint8_t* a, const std::uint8_t* b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(BuiltIcon, TheThemeHasEverySizeAndTheSmallOnesAreDrawnToBeRead) {
    // Every size a desktop asks the hicolor theme for, from a menu's 16 pixels up; those up to 64
    // pixels must be drawn for their size, since the screen averaged down is a blur there.
    const std::set<int> needed = {16, 22, 24, 32, 48, 64, 128, 256};
    constexpr int kLargestDrawn = 64;
    std::map<int, std::string> built;
    std::set<int> drawn;
    for (const std::string output : kFittedOutputs) {
        const auto [size, path] = parseOutput(output);
        EXPECT_TRUE(built.emplace(size, path).second) << "two icons of " << size << " pixels";
    }
    for (const std::string output : kDrawnOutputs) {
        const auto [size, path] = parseOutput(output);
        EXPECT_TRUE(built.emplace(size, path).second) << "two icons of " << size << " pixels";
        drawn.insert(size);
    }
    for (const int size : needed) {
        SCOPED_TRACE(std::to_string(size) + " pixels");
        ASSERT_EQ(built.count(size), 1u);
        EXPECT_EQ(drawn.count(size), size <= kLargestDrawn ? 1u : 0u);
    }

    for (const auto& [size, path] : built) {
        SCOPED_TRACE(path);
        const auto icon = test::readRgbaPng(path);
        ASSERT_TRUE(icon);
        ASSERT_EQ(icon->width, size);
        ASSERT_EQ(icon->height, size);
        // Each opaque colour and how many pixels have it.
        std::map<std::array<std::uint8_t, 3>, int> colors;
        bool onlyPalette = true;
        for (std::size_t i = 0; i < icon->rgba.size(); i += 4) {
            const std::uint8_t* pixel = &icon->rgba[i];
            if (pixel[3] == 0) continue;
            ++colors[{pixel[0], pixel[1], pixel[2]}];
            const machine::video::Rgb rgb{pixel[0], pixel[1], pixel[2]};
            onlyPalette = onlyPalette && pixel[3] == 255 &&
                          std::find(machine::video::kDefaultPalette.begin(),
                                    machine::video::kDefaultPalette.end(),
                                    rgb) != machine::video::kDefaultPalette.end();
        }
        EXPECT_GE(colors.size(), 3u) << "an icon of one or two flat colours";
        if (size > kLargestDrawn) continue;
        EXPECT_TRUE(onlyPalette)
            << "a colour or a transparency the palette does not have: averaged "
               "rather than drawn";
        // The background is the colour most pixels have; what is drawn on it must stand out as
        // text must (WCAG's 4.5 : 1), in at least 2 % of the icon, not in a stray pixel or two.
        const auto background =
            std::max_element(colors.begin(), colors.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        int standingOut = 0;
        for (const auto& [color, count] : colors) {
            if (contrast(color.data(), background->first.data()) >= 4.5) standingOut += count;
        }
        EXPECT_GE(standingOut * 50, size * size)
            << standingOut << " of " << size * size << " pixels stand out from the background";
    }
}

// A picture whose neighbouring pixels all differ, so that a pixel taken from the wrong place
// shows.
test::RgbPicture speckled(int width, int height) {
    test::RgbPicture picture{width, height, {}};
    std::minstd_rand noise;  // the same speckles every run
    for (int i = 0; i < width * height * 3; ++i) {
        picture.rgb.push_back(static_cast<std::uint8_t>(noise() >> 8));
    }
    return picture;
}

// Black and white columns, one pixel wide.
test::RgbPicture stripes(int width, int height) {
    test::RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.rgb.insert(picture.rgb.end(), 3, static_cast<std::uint8_t>(x % 2 ? 255 : 0));
    }
    return picture;
}

struct FitCase {
    const char* what;
    test::RgbPicture picture;
    Part part;
    int size;
};

TEST(MakeIcon, FitsThePartAsThePlainReferenceDoes) {
    const FitCase cases[] = {
        {"3 times larger, wider than tall: bars above and below", speckled(6, 5), {1, 1, 4, 3}, 12},
        {"2 times larger, taller than wide: bars left and right", speckled(5, 6), {2, 0, 3, 4}, 8},
        {"1.4 times larger", speckled(5, 5), {0, 0, 5, 5}, 7},
        {"the same size", speckled(4, 4), {0, 0, 4, 4}, 4},
        {"halved 1-pixel stripes", stripes(8, 8), {0, 0, 8, 8}, 4},
        {"2.5 times smaller", speckled(12, 11), {1, 0, 10, 10}, 4},
        {"thin: a 7 x 1 line into 3 x 1", speckled(7, 1), {0, 0, 7, 1}, 3},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir folder;
        const std::string shot = folder.path() + "/shot.png";
        ASSERT_TRUE(test::writePng(shot, c.picture));
        const std::string icon = folder.path() + "/icon.png";
        const auto run =
            test::runProgram(KORVATUN_MAKE_ICON, {}, folder.path(),
                             {shot, std::to_string(c.part.left), std::to_string(c.part.top),
                              std::to_string(c.part.width), std::to_string(c.part.height),
                              std::to_string(c.size) + "=" + icon});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto picture = test::readRgbaPng(icon);
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->width, c.size);
        ASSERT_EQ(picture->height, c.size);
        EXPECT_EQ(differences(*picture, referenceIcon(c.picture, c.part, c.size)), "");
    }
}

struct RefusalCase {
    std::vector<std::string> arguments;  // after the shot, an 8 x 4 picture
    std::string message;                 // what stderr's one line says after "make_icon: "
};

TEST(MakeIcon, RefusesWhatItCannotDoInOneLineAndWritesNothing) {
    const RefusalCase cases[] = {
        {{"0", "0", "9", "4", "4=icon.png"},
         "the 9 x 4 part at (0, 0) does not fit in the 8 x 4 shot"},
        {{"2", "1", "4", "4", "4=icon.png"},
         "the 4 x 4 part at (2, 1) does not fit in the 8 x 4 shot"},
        {{"0", "0", "0", "4", "4=icon.png"},
         "WIDTH must be a whole number from 1 to 4096, not '0'"},
        {{"8", "0", "1", "1", "4=icon.png"}, "LEFT must be a whole number from 0 to 7, not '8'"},
        {{"0", "0", "8", "4", "0=icon.png"}, "SIZE must be a whole number from 1 to 4096, not '0'"},
        {{"0", "0", "8", "4", "4x=icon.png"},
         "SIZE must be a whole number from 1 to 4096, not '4x'"},
        {{"0", "0", "8", "4", "icon.png"}, "an output must be SIZE=PATH, not 'icon.png'"},
        {{"0", "0", "8", "4"}, "usage: make_icon SHOT LEFT TOP WIDTH HEIGHT SIZE=PATH..."},
    };
    for (const RefusalCase& c : cases) {
        const test::TempDir folder;
        ASSERT_TRUE(test::writePng(folder.path() + "/shot.png", speckled(8, 4)));
        std::vector<std::string> arguments{"shot.png"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto run = test::runProgram(KORVATUN_MAKE_ICON, {}, folder.path(), arguments);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "make_icon: " + c.message + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(test::readRgbaPng(folder.path() + "/icon.png"));
    }
}

TEST(MakeIcon, NamesAShotItCannotRead) {
    const test::TempDir folder;
    test::writeFile(folder.path() + "/shot.png", "not a picture");
    const auto run = test::runProgram(KORVATUN_MAKE_ICON, {}, folder.path(),
                                      {"shot.png", "0", "0", "1", "1", "4=icon.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("make_icon: shot.png: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(test::readRgbaPng(folder.path() + "/icon.png"));
}

// Two pictures in a file, with the comments and empty lines a file of them may hold: each size's
// picture goes to its own path, row by row from the top, each digit its palette colour.
TEST(MakeIcon, PaintsEachSizesPictureInThePalettesColours) {
    const test::TempDir folder;
    test::writeFile(folder.path() + "/pictures.txt",
                    "# a comment\n"
                    "size 2\n"
                    "01\n"
                    "\n"
                    "EF\n"
                    "size 1\n"
                    "# another\n"
                    "A\n");
    const auto run = test::runProgram(KORVATUN_MAKE_ICON, {}, folder.path(),
                                      {"--drawn", "pictures.txt", "1=one.png", "2=two.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto two = test::readRgbaPng(folder.path() + "/two.png");
    ASSERT_TRUE(two);
    ASSERT_EQ(two->width, 2);
    ASSERT_EQ(two->height, 2);
    const std::vector<std::uint8_t> black_blue_yellow_white = {
        0, 0, 0, 255, 0, 0, 170, 255, 255, 255, 85, 255, 255, 255, 255, 255};
    EXPECT_EQ(two->rgba, black_blue_yellow_white);
    const auto one = test::readRgbaPng(folder.path() + "/one.png");
    ASSERT_TRUE(one);
    const std::vector<std::uint8_t> light_green = {85, 255, 85, 255};
    EXPECT_EQ(one->rgba, light_green);
}

struct DrawnRefusalCase {
    std::string pictures;                // what pictures.txt holds
    std::vector<std::string> arguments;  // after --drawn
    std::string message;                 // what stderr's one line says after "make_icon: "
};

TEST(MakeIcon, RefusesABadPictureInOneLineAndWritesNothing) {
    const DrawnRefusalCase cases[] = {
        {"size 2\n00\n0\n",
         {"pictures.txt", "2=icon.png"},
         "pictures.txt:3: a row of width 1 in the 2-pixel picture"},
        {"size 2\n00\n000\n",
         {"pictures.txt", "2=icon.png"},
         "pictures.txt:3: a row of width 3 in the 2-pixel picture"},
        {"size 2\n00\n00\n00\n",
         {"pictures.txt", "2=icon.png"},
         "pictures.txt:4: the 2-pixel picture has a row too many"},
        {"size 2\n00\n\nsize 3\n000\n000\n000\n",
         {"pictures.txt", "3=icon.png"},
         "pictures.txt:1: the 2-pixel picture has 1 of its 2 rows"},
        {"size 2\n00\n",
         {"pictures.txt", "2=icon.png"},
         "pictures.txt:1: the 2-pixel picture has 1 of its 2 rows"},
        {"size 2\n0G\n00\n",
         {"pictures.txt", "2=icon.png"},
         "pictures.txt:2: 'G' is not a colour index (a digit 0-9 or A-F)"},
        {"size 2\n0a\n00\n",
         {"pictures.txt", "2=icon.png"},
         "pictures.txt:2: 'a' is not a colour index (a digit 0-9 or A-F)"},
        {"# no size yet\n00\n",
         {"pictures.txt", "2=icon.png"},
         "pictures.txt:2: a row before the first 'size N' line"},
        {"size 1\n0\nsize 1\n1\n",
         {"pictures.txt", "1=icon.png"},
         "pictures.txt:3: a second 1-pixel picture (the first is on line 1)"},
        {"size two\n",
         {"pictures.txt", "2=icon.png"},
         "pictures.txt:1: a picture's size must be a whole number from 1 to 4096, not 'two'"},
        // Nothing is written while an output cannot be made, not even the one before it.
        {"size 1\n0\n",
         {"pictures.txt", "1=icon.png", "3=other.png"},
         "pictures.txt has no 3-pixel picture"},
        {"size 1\n0\n",
         {"pictures.txt", "icon.png"},
         "an output must be SIZE=PATH, not 'icon.png'"},
        {"size 1\n0\n", {"missing.txt", "1=icon.png"}, "missing.txt: cannot be read"},
        {"size 1\n0\n", {"pictures.txt"}, "usage: make_icon --drawn PICTURES SIZE=PATH..."},
    };
    for (const DrawnRefusalCase& c : cases) {
        SCOPED_TRACE(c.message);
        const test::TempDir folder;
        test::writeFile(folder.path() + "/pictures.txt", c.pictures);
        std::vector<std::string> arguments{"--drawn"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const auto run = test::runProgram(KORVATUN_MAKE_ICON, {}, folder.path(), arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "make_icon: " + c.message + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(test::readRgbaPng(folder.path() + "/icon.png"));
    }
}

}  // namespace
