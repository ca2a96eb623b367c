// write_png: a screen area as shown, and the refusals.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics.h"
#include "pc/boot.h"
#include "wholefile.h"

namespace {

// Draws two pixels on an offscreen graphics screen, writes a 3 x 2 area around them with write_png
// and reads it back through libpng to compare size and colours. Impossible areas and paths must
// then be refused without leaving a file. The machine has to be booted and the graphics mode set
// before the drawing.
TEST(WritePng, AreaOfTheScreenAsShown) {
    pc::Settings s;
    s.headless = true;  // offscreen: no script
    std::string error;
    ASSERT_TRUE(pc::boot_machine(s, error)) << error;
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    setpalette(1, 63);  // entry 1 shows white now
    putpixel(10, 20, 1);
    putpixel(12, 21, 4);

    std::string path =
        (std::filesystem::temp_directory_path() / ("vel_png_" + std::to_string(getpid()) + ".png"));
    ASSERT_EQ(pc::write_png(path.c_str(), 10, 20, 3, 2), WHOLE_DONE);
    png_image pi{};
    pi.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&pi, path.c_str()));
    EXPECT_EQ(pi.width, 3u);
    EXPECT_EQ(pi.height, 2u);
    pi.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(pi));
    ASSERT_TRUE(png_image_finish_read(&pi, nullptr, px.data(), 0, nullptr));
    // The area is 3 x 2 pixels of 3 bytes, 18 in all: (10, 20) is its first pixel and (12, 21) its
    // last, at bytes 15 to 17.
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 3), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(px.begin() + 15, px.end()), (std::vector<uint8_t>{0xAA, 0, 0}));
    // Must go before the refusals, or the exists check below would find this file.
    std::filesystem::remove(path);

    // 630 + 11 = 641, one column more than the screen has.
    EXPECT_NE(pc::write_png(path.c_str(), 630, 0, 11, 1), WHOLE_DONE) << "past the right edge";
    EXPECT_NE(pc::write_png(path.c_str(), 0, 0, 0, 10), WHOLE_DONE);
    EXPECT_NE(pc::write_png("/nonexistent/dir/x.png", 0, 0, 640, 480), WHOLE_DONE);
    EXPECT_FALSE(std::filesystem::exists(path));
    closegraph();
}

}  // namespace
