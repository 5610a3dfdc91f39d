// make_icon SHOT LEFT TOP WIDTH HEIGHT SIZE=PATH...
// make_icon --drawn PICTURES SIZE=PATH...
//
// Fits the WIDTH x HEIGHT rectangle at (LEFT, TOP) of the screenshot SHOT into a SIZE x SIZE
// square for each PATH and writes it there as an RGBA PNG: centred, its aspect kept, with fully
// transparent bars where it does not fill the square. Each icon pixel is the average of the shot's
// area under it, so a shrunk screen keeps its thin lines as softer ones instead of dropping them,
// and a screen enlarged by a whole factor repeats each pixel exactly, as sharp as the program drew
// it.
//
// With --drawn, writes the SIZE-pixel picture of the text file PICTURES to each PATH instead, in
// the palette's colours: a picture is a line "size N" and then N rows of N hexadecimal digits,
// each a pixel's colour index; empty lines and lines that begin with '#' do not count.
//
// Run at build time; any failure is one line on stderr and status 1.
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/system/png_writer.h"
#include "machine/video/palette.h"

namespace {

constexpr int kShotChannels = 3;  // RGB
constexpr int kIconChannels = 4;  // RGBA
constexpr std::uint8_t kOpaque = 255;
constexpr int kMaxSide = 4096;

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> samples;
};

struct Rectangle {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make_icon: %s\n", message.c_str());
    std::exit(1);
}

int parseInt(std::string_view text, int low, int high, const char* what) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
        fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

Picture readPng(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        fail(path + ": " + image.message);
    }
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.channels = kShotChannels;
    picture.samples.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.samples.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        fail(path + ": " + message);
    }
    return picture;
}

void writeIcon(const std::string& path, const Picture& picture) {
    if (const auto error = host::writePng(path, picture.samples, picture.width, picture.height,
                                          host::PixelFormat::kRgba)) {
        fail(path + ": " + *error);
    }
}

// One source pixel's share of one output pixel along an axis.
struct Share {
    int source = 0;
    std::int64_t weight = 0;
};

// Output pixel i of `to` covers source pixels [i * from / to, (i + 1) * from / to) of `from`; in
// units of 1 / to of a source pixel that is [i * from, (i + 1) * from), and source pixel j is
// [j * to, (j + 1) * to), so every overlap is a whole number and each output pixel's shares add
// up to `from`. When `to` is a whole multiple of `from`, each output pixel has one share.
std::vector<std::vector<Share>> sharesAlong(int from, int to) {
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(to));
    for (int i = 0; i < to; ++i) {
        const std::int64_t begin = std::int64_t{i} * from;
        const std::int64_t end = begin + from;
        for (int j = static_cast<int>(begin / to); std::int64_t{j} * to < end; ++j) {
            const std::int64_t overlap =
                std::min(end, std::int64_t{j + 1} * to) - std::max(begin, std::int64_t{j} * to);
            if (overlap > 0) shares[static_cast<std::size_t>(i)].push_back({j, overlap});
        }
    }
    return shares;
}

// The picture's longer side fills the square; the shorter one keeps the aspect, to the nearest
// pixel, and sits in the middle.
Picture fitIntoSquare(const Picture& shot, const Rectangle& part, int size) {
    const int longer = std::max(part.width, part.height);
    const auto fitted = [&](int side) {
        const auto pixels = (2 * std::int64_t{side} * size + longer) / (2 * std::int64_t{longer});
        return std::max(1, static_cast<int>(pixels));
    };
    const int width = fitted(part.width);
    const int height = fitted(part.height);
    const int left = (size - width) / 2;
    const int top = (size - height) / 2;
    const auto across = sharesAlong(part.width, width);
    const auto down = sharesAlong(part.height, height);
    const std::int64_t whole = std::int64_t{part.width} * part.height;

    Picture icon;
    icon.width = size;
    icon.height = size;
    icon.channels = kIconChannels;
    icon.samples.assign(static_cast<std::size_t>(size) * size * kIconChannels, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::int64_t sums[kShotChannels] = {};
            for (const Share& row : down[static_cast<std::size_t>(y)]) {
                for (const Share& column : across[static_cast<std::size_t>(x)]) {
                    const std::size_t from =
                        (static_cast<std::size_t>(part.top + row.source) * shot.width +
                         static_cast<std::size_t>(part.left + column.source)) *
                        kShotChannels;
                    for (int c = 0; c < kShotChannels; ++c) {
                        sums[c] += shot.samples[from + c] * row.weight * column.weight;
                    }
                }
            }
            const std::size_t to =
                (static_cast<std::size_t>(top + y) * size + static_cast<std::size_t>(left + x)) *
                kIconChannels;
            for (int c = 0; c < kShotChannels; ++c) {
                icon.samples[to + c] =
                    static_cast<std::uint8_t>((2 * sums[c] + whole) / (2 * whole));
            }
            icon.samples[to + kShotChannels] = kOpaque;
        }
    }
    return icon;
}

// An output argument, SIZE=PATH.
struct Output {
    int size = 0;
    std::string path;
};

Output parseOutput(std::string_view output) {
    const auto equals = output.find('=');
    if (equals == std::string_view::npos || equals + 1 == output.size()) {
        fail("an output must be SIZE=PATH, not '" + std::string(output) + "'");
    }
    return {parseInt(output.substr(0, equals), 1, kMaxSide, "SIZE"),
            std::string(output.substr(equals + 1))};
}

// A drawn picture: its rows of colour indices, and the line of its file that gives its size.
struct Drawing {
    int size = 0;
    int line = 0;
    std::vector<std::string> rows;
};

int colorIndex(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// Every picture of the file, by its size. A picture that is not a whole square of colour indices,
// or a second one of a size, stops make_icon naming the file and the line.
std::map<int, Drawing> readDrawings(const std::string& path) {
    std::ifstream file(path);
    if (!file) fail(path + ": cannot be read");
    std::map<int, Drawing> drawings;
    Drawing* current = nullptr;
    const auto finish = [&] {
        if (current && static_cast<int>(current->rows.size()) < current->size) {
            fail(path + ":" + std::to_string(current->line) + ": the " +
                 std::to_string(current->size) + "-pixel picture has " +
                 std::to_string(current->rows.size()) + " of its " + std::to_string(current->size) +
                 " rows");
        }
    };
    std::string text;
    for (int line = 1; std::getline(file, text); ++line) {
        const std::string where = path + ":" + std::to_string(line) + ": ";
        if (text.empty() || text[0] == '#') continue;
        if (text.rfind("size ", 0) == 0) {
            finish();
            const std::string what = where + "a picture's size";
            const int size = parseInt(std::string_view(text).substr(5), 1, kMaxSide, what.c_str());
            const auto [entry, added] = drawings.try_emplace(size, Drawing{size, line, {}});
            if (!added) {
                fail(where + "a second " + std::to_string(size) +
                     "-pixel picture (the first is on line " + std::to_string(entry->second.line) +
                     ")");
            }
            current = &entry->second;
            continue;
        }
        if (!current) fail(where + "a row before the first 'size N' line");
        const std::string picture = "the " + std::to_string(current->size) + "-pixel picture";
        if (static_cast<int>(current->rows.size()) == current->size) {
            fail(where + picture + " has a row too many");
        }
        if (static_cast<int>(text.size()) != current->size) {
            fail(where + "a row of width " + std::to_string(text.size()) + " in " + picture);
        }
        for (const char digit : text) {
            if (colorIndex(digit) < 0) {
                fail(where + "'" + std::string(1, digit) +
                     "' is not a colour index (a digit 0-9 or A-F)");
            }
        }
        current->rows.push_back(text);
    }
    finish();
    return drawings;
}

Picture paint(const Drawing& drawing) {
    Picture icon;
    icon.width = drawing.size;
    icon.height = drawing.size;
    icon.channels = kIconChannels;
    icon.samples.reserve(static_cast<std::size_t>(drawing.size) * drawing.size * kIconChannels);
    for (const std::string& row : drawing.rows) {
        for (const char digit : row) {
            const machine::video::Rgb& color =
                machine::video::kDefaultPalette[static_cast<std::size_t>(colorIndex(digit))];
            icon.samples.insert(icon.samples.end(), {color.r, color.g, color.b, kOpaque});
        }
    }
    return icon;
}

int drawIcons(int argc, char** argv) {
    if (argc < 4) fail("usage: make_icon --drawn PICTURES SIZE=PATH...");
    const std::string pictures = argv[2];
    const auto drawings = readDrawings(pictures);
    std::vector<std::pair<std::string, const Drawing*>> icons;
    for (int i = 3; i < argc; ++i) {
        const Output output = parseOutput(argv[i]);
        const auto drawing = drawings.find(output.size);
        if (drawing == drawings.end()) {
            fail(pictures + " has no " + std::to_string(output.size) + "-pixel picture");
        }
        icons.emplace_back(output.path, &drawing->second);
    }
    for (const auto& [path, drawing] : icons) writeIcon(path, paint(*drawing));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--drawn") return drawIcons(argc, argv);
    if (argc < 7) fail("usage: make_icon SHOT LEFT TOP WIDTH HEIGHT SIZE=PATH...");
    const Picture shot = readPng(argv[1]);
    Rectangle part;
    part.left = parseInt(argv[2], 0, shot.width - 1, "LEFT");
    part.top = parseInt(argv[3], 0, shot.height - 1, "TOP");
    part.width = parseInt(argv[4], 1, kMaxSide, "WIDTH");
    part.height = parseInt(argv[5], 1, kMaxSide, "HEIGHT");
    if (part.left + part.width > shot.width || part.top + part.height > shot.height) {
        fail("the " + std::to_string(part.width) + " x " + std::to_string(part.height) +
             " part at (" + std::to_string(part.left) + ", " + std::to_string(part.top) +
             ") does not fit in the " + std::to_string(shot.width) + " x " +
             std::to_string(shot.height) + " shot");
    }
    for (int i = 6; i < argc; ++i) {
        const Output output = parseOutput(argv[i]);
        writeIcon(output.path, fitIntoSquare(shot, part, output.size));
    }
    return 0;
}
