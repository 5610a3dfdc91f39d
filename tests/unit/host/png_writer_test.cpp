/*
 * Writes small pictures as PNG files into a temporary folder and reads them back to compare size
 * and pixels, then checks that a missing folder or a wrong pixel count gives an error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "host/system/png_writer.h"
#include "support/png_file.h"
#include "support/temp_dir.h"

namespace {

TEST(PngWriter, WritesExactlyThePixelsGiven) {
    const test::TempDir folder;
    const std::string& dir = folder.path();
    std::vector<std::uint8_t> rgb;
    // Red and green differ in all 35 pixels, so swapped or shifted pixels would show.
    for (int i = 0; i < 7 * 5; ++i) {
        rgb.push_back(static_cast<std::uint8_t>(i * 7));
        rgb.push_back(static_cast<std::uint8_t>(255 - i));
        rgb.push_back(static_cast<std::uint8_t>(i % 2 ? 85 : 170));
    }
    // The writer returns its error, so an empty result means success.
    ASSERT_FALSE(host::writeRgbPng(dir + "/p.png", rgb, 7, 5));
    const auto picture = test::readPng(dir + "/p.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 7);
    EXPECT_EQ(picture->height, 5);
    EXPECT_EQ(picture->rgb, rgb);
}

TEST(PngWriter, SaysWhyAFileCannotBeWritten) {
    const std::vector<std::uint8_t> rgb(3, 0);
    const auto error = host::writeRgbPng("/nonexistent-folder/p.png", rgb, 1, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "No such file or directory");
    const test::TempDir folder;
    EXPECT_TRUE(
        host::writeRgbPng(folder.path() + "/unused.png", rgb, 2, 1));  // size does not match
}

}  // namespace
