#include "support/frame_difference.h"

#include <cstring>
#include <sstream>

namespace test {


std::string frameDifference(const machine::video::Framebuffer& actual,
                            const machine::video::Framebuffer& expected) {
    constexpr std::size_t kBytes = static_cast<std::size_t>(pc::screen::kWidth) * pc::screen::kHeight;
    if (std::memcmp(actual.data(), expected.data(), kBytes) == 0) return "";
    std::ostringstream text;
    int count = 0;
    for (int y = 0; y < pc::screen::kHeight; ++y) {
        for (int x = 0; x < pc::screen::kWidth; ++x) {
            if (actual.at(x, y) == expected.at(x, y)) continue;
            if (++count <= 8) {
                text << " (" << x << "," << y << ") is " << int{actual.at(x, y)} << " not "
                     << int{expected.at(x, y)} << ";";
            }
        }
    }
    return std::to_string(count) + " pixels differ:" + text.str();
}

}  // namespace test
