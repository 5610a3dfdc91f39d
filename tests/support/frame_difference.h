#pragma once

#include <string>
#include <vector>

#include "machine/video/framebuffer.h"

namespace test {

// The colour index of each pixel of a frame, row by row.
std::vector<int> colorIndices(const machine::video::Framebuffer& frame);

// "" when `actual` and `expected`, colour indices of the 640 x 480 screen row by row, are the
// same; else the first few pixels that differ, one a line, and how many do.
std::string differences(const std::vector<int>& actual, const std::vector<int>& expected);

// The same for a machine's screen, against colour indices or against another frame.
std::string differences(const machine::video::Framebuffer& actual,
                        const std::vector<int>& expected);
std::string differences(const machine::video::Framebuffer& actual,
                        const machine::video::Framebuffer& expected);

}  // namespace test
