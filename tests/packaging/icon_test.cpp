// The desktop icon: a part of the program's own main screen, fitted into each square of the icon
// theme. The build's shot is compared with the reference painting of the main screen, each built
// icon with a plain reference fitting of that shot, byte for byte, and make_icon itself with the
// same reference on small pictures made to show its faults: an enlargement by a whole factor that
// blurs, a shrink that drops pixels (1-pixel stripes halved come out black or white, not grey),
// bars on the wrong side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/frame_difference.h"
#include "support/png_file.h"
#include "support/reference_screen.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// The rectangle of a picture an icon shows.
struct Part {
    int left = 0, top = 0, width = 0, height = 0;
};

constexpr Part kIconPart{KORVATUN_ICON_PART};
const char* const kIconOutputs[] = {KORVATUN_ICON_OUTPUTS};  // "SIZE=PATH"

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
    for (const std::string output : kIconOutputs) {
        SCOPED_TRACE(output);
        const auto equals = output.find('=');
        const int size = std::stoi(output.substr(0, equals));
        const auto icon = test::readRgbaPng(output.substr(equals + 1));
        ASSERT_TRUE(icon);
        ASSERT_EQ(icon->width, size);
        ASSERT_EQ(icon->height, size);
        EXPECT_EQ(differences(*icon, referenceIcon(*shot, kIconPart, size)), "");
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

}  // namespace
