/*
 * Compares two screens as flat lists of colour indices and words the result for a test's failure
 * message. The overloads for frames turn each frame into such a list first, so that a single loop
 * does the comparing.
 */
#include "support/frame_difference.h"

#include <sstream>

namespace test {

std::vector<int> colorIndices(const machine::video::Framebuffer& frame) {
    std::vector<int> pixels;
    pixels.reserve(static_cast<std::size_t>(pc::screen::kWidth) * pc::screen::kHeight);
    for (int y = 0; y < pc::screen::kHeight; ++y) {
        for (int x = 0; x < pc::screen::kWidth; ++x) pixels.push_back(frame.at(x, y));
    }
    return pixels;
}

std::string differences(const std::vector<int>& actual, const std::vector<int>& expected) {
    if (actual.size() != expected.size()) return "the pictures differ in size";
    std::ostringstream out;
    int count = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        // Counting goes on after the eighth pixel, so the total at the end covers the whole
        // picture.
        if (++count <= 8) {
            // Undoes the row-by-row order: on a screen 640 wide, index 1285 is pixel (5, 2).
            out << "pixel (" << i % pc::screen::kWidth << ", " << i / pc::screen::kWidth
                << ") is colour " << actual[i] << ", expected " << expected[i] << "\n";
        }
    }
    if (count == 0) return "";
    out << count << " pixels differ";
    return out.str();
}

std::string differences(const machine::video::Framebuffer& actual,
                        const std::vector<int>& expected) {
    return differences(colorIndices(actual), expected);
}

std::string differences(const machine::video::Framebuffer& actual,
                        const machine::video::Framebuffer& expected) {
    return differences(colorIndices(actual), colorIndices(expected));
}

}  // namespace test
