#pragma once

#include <string>

#include "machine/video/framebuffer.h"

namespace test {

// "" when the frames hold the same pixels, else how many differ and the first few:
// " (x,y) is A not B;".
std::string frameDifference(const machine::video::Framebuffer& actual,
                            const machine::video::Framebuffer& expected);

}  // namespace test
