#pragma once

#include <string>
#include <vector>

namespace test {

// The text drawn in the machine's 8 x 8 font along a row of a picture of colour indices
// `width` pixels wide: `count` characters from (x, y), each a `scale` x `scale` block a font
// pixel, on `background`; a cell that is no character is '~'. Spaces at its end are left out.
std::string textAt(const std::vector<int>& pixels, int width, int x, int y, int count,
                   int background = 0, int scale = 1);

}  // namespace test
