/*
 * Checks how 4-bit BMP pictures are read, drawn and kept by xv_loadbmp and xv_drawbmp, and how
 * picture buttons use them. The helper bmp() builds a whole file in memory whose pixel values
 * follow from their position, so a test can compute the colour expected at any screen point. That
 * data reaches the toolkit straight from memory or through a file under BUILD_DIR, which is found
 * by its full path or through the BMP environment variable. The variable belongs to the whole
 * process, so a test that sets it has to clear it again. Sizes reported for a picture are one less
 * than its pixel counts.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <graphics.h>
#include "pc/machine.h"
#include "toolkit.h"

// A 4-bit BMP whose pixel (i, r) from the top is (i + 3 * r) % 16.
static std::vector<uint8_t> bmp(int w, int h) {
    // Rows are padded to a multiple of 8 pixels, which at two pixels a byte gives the 4-byte row
    // alignment of BMP. A width of 13 becomes 16 pixels, so 8 bytes.
    int rowbytes = ((w + 7) / 8 * 8) / 2;
    // The pixels start at 118: 14 bytes of file header, 40 of info header and 16 palette entries
    // of 4 bytes.
    std::vector<uint8_t> f(118 + size_t(rowbytes) * h, 0);
    // Writes the low n bytes of v at offset at, lowest byte first, as BMP stores its numbers.
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f[size_t(at + i)] = uint8_t(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put(2, uint32_t(f.size()), 4);
    put(10, 118, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 4, 2);
    // Every entry starts as the same grey, so entry 1 below is the one that stands out in a
    // palette check.
    for (int i = 0; i < 16; ++i) put(54 + 4 * i, 0x00808080u, 4);
    f[54 + 4 * 1 + 0] = 255;  // entry 1: blue 255, green 128, red 0
    f[54 + 4 * 1 + 1] = 128;
    f[54 + 4 * 1 + 2] = 0;
    for (int fr = 0; fr < h; ++fr) {
        int r = h - 1 - fr;  // the file's first row is the bottom one
        for (int i = 0; i < rowbytes * 2; ++i) {
            int v = i < w ? (i + 3 * r) % 16 : 15;  // padding is never drawn
            uint8_t& b = f[118 + size_t(fr) * rowbytes + i / 2];
            // The even pixel comes first and sets the whole byte through its high half; the odd
            // one then adds the low half. The order of i matters, since an even pixel overwrites
            // what the byte held.
            b = uint8_t(i % 2 ? (b | v) : (v << 4));
        }
    }
    return f;
}

// Returns the full path, and the caller removes the file. The process id in the name keeps test
// processes that run at the same time apart.
static std::string write_file(const std::string& name, const std::vector<uint8_t>& data) {
    std::string path = std::string(BUILD_DIR) + "/" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    return path;
}

// A picture for an object's 60-byte text: the file goes to a folder that
// "BMP" names, and only its bare name goes into the text.
static std::string picture_file(const std::string& name, const std::vector<uint8_t>& data) {
    std::string dir = std::string(BUILD_DIR) + "/xview_pictures_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    // The variable has to stay set until the picture has been loaded, so callers run
    // remove_pictures() only after showing the window.
    setenv("BMP", dir.c_str(), 1);
    return name;
}

// Undoes picture_file(): deletes this process's picture folder with all its files and clears the
// variable for later tests.
static void remove_pictures() {
    std::filesystem::remove_all(std::string(BUILD_DIR) + "/xview_pictures_" + std::to_string(getpid()));
    unsetenv("BMP");
}

TEST(Bmp, RowsPixelsAndPalette) {
    boot_toolkit();
    setviewport(0, 0, 639, 479, 1);
    unsetenv("BMP");
    std::string path = write_file("xview_13x17.bmp", bmp(13, 17));
    int16_t w = 0, h = 0;
    ximage* image = nullptr;
    xv_loadbmp(10, 20, &w, &h, &image, path.c_str());
    // A picture 13 pixels wide and 17 high reports 12 and 16, the offsets of its last column and
    // row.
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 16);
    ASSERT_NE(image, nullptr);
    int wrong = 0;
    for (int r = 0; r < 17; ++r)
        for (int i = 0; i < 13; ++i) wrong += screen_pixel(10 + i, 20 + r) != (i + 3 * r) % 16;
    EXPECT_EQ(wrong, 0);
    EXPECT_NE(screen_pixel(23, 20), 15);  // column 13 is padding
    uint8_t pal[16][3];
    pc::screen::palette_rgb(pal);
    EXPECT_EQ(pal[1][0], 0);
    // The palette registers hold 6 bits a colour: 128 / 4 is 32, and 32 of 63 scales back to about
    // 129 of 255. The tolerance allows for rounding.
    EXPECT_NEAR(pal[1][1], 32 * 255 / 63, 2);
    EXPECT_EQ(pal[1][2], 255);

    // The second draw comes from memory: no file, no palette change.
    std::remove(path.c_str());
    // Entry 1 turns red here. If the second draw loaded the palette again, its red part would go
    // back to 0 and the last check would fail.
    setrgbpalette(1, 63, 0, 0);
    setfillstyle(SOLID_FILL, 0);
    // Wipes the first drawing, so that the pixel checked below can come only from the second one.
    bar(0, 0, 100, 100);
    w = h = 0;
    xv_loadbmp(10, 20, &w, &h, &image, path.c_str());
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(screen_pixel(11, 21), (1 + 3) % 16);
    pc::screen::palette_rgb(pal);
    EXPECT_EQ(pal[1][0], 255);
}

TEST(Bmp, DirectoryFromTheEnvironment) {
    boot_toolkit();
    std::string dir = std::string(BUILD_DIR) + "/xview_pics_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    FILE* f = std::fopen((dir + "/logo.bmp").c_str(), "wb");
    auto data = bmp(8, 2);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    setenv("BMP", dir.c_str(), 1);
    int16_t w = 0, h = 0;
    ximage* image = nullptr;
    xv_loadbmp(0, 0, &w, &h, &image, "logo.bmp");
    unsetenv("BMP");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 1);
}

TEST(Bmp, FilesItCannotReadChangeNothing) {
    auto good = bmp(13, 17);
    // Gives a copy of the good file with n bytes replaced at one header offset, so each case
    // differs from a readable file in a single field.
    auto with = [&](int at, uint32_t v, int n) {
        auto f = good;
        for (int i = 0; i < n; ++i) f.at(size_t(at + i)) = uint8_t(v >> (8 * i));
        return f;
    };
    auto truncated = good;
    truncated.pop_back();
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    };
    // The offsets are those of the header fields: 0 signature, 14 header size, 18 width, 22
    // height, 28 bits a pixel, 30 compression. The 60-byte case ends inside the palette, which
    // runs from 54 to 118.
    const Case cases[] = {
        {"8 bits a pixel", with(28, 8, 2)},
        {"compressed", with(30, 2, 4)},
        {"665 wide", with(18, 665, 4)},
        // Of full length, so that only the width guard stands before the row buffer.
        {"665 wide, full length", bmp(665, 2)},
        {"zero high", with(22, 0, 4)},
        {"top-down", with(22, uint32_t(-17), 4)},
        {"absurd height", with(22, 0x7FFFFFFF, 4)},
        {"core header", with(14, 12, 4)},
        {"not BM", with(0, 'X', 1)},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"truncated", truncated},
    };
    for (const Case& c : cases) {
        boot_toolkit();
        auto before = screen_copy();
        uint8_t pal0[16][3], pal1[16][3];
        pc::screen::palette_rgb(pal0);
        // Values no picture here would report, so any write to w or h shows up.
        int16_t w = 33, h = 44;
        ximage* image = nullptr;
        // Each case goes in twice, from memory and then from a file, and the checks after the load
        // cover both attempts.
        xv_drawbmp(10, 20, &w, &h, &image, c.data.data(), c.data.size());
        EXPECT_EQ(xv_bmpdrawn, 0) << c.what;
        std::string path = write_file("xview_bad.bmp", c.data);
        xv_loadbmp(10, 20, &w, &h, &image, path.c_str());
        pc::screen::palette_rgb(pal1);
        EXPECT_EQ(w, 33) << c.what;
        EXPECT_EQ(h, 44) << c.what;
        EXPECT_EQ(image, nullptr) << c.what;
        EXPECT_TRUE(screen_copy() == before) << c.what;
        EXPECT_EQ(std::memcmp(pal0, pal1, sizeof pal0), 0) << c.what;
        std::remove(path.c_str());
    }
    boot_toolkit();
    int16_t w = 33, h = 44;
    ximage* image = nullptr;
    xv_loadbmp(0, 0, &w, &h, &image, "no such file.bmp");
    EXPECT_EQ(w, 33);
    EXPECT_EQ(image, nullptr);
}

TEST(Bmp, PictureButtonWithAMissingFileKeepsItsSize) {
    boot_toolkit();
    xobject* win = make_window(10, 10, 300, 200);
    xobject* b = xv_create(XV_BUTTON);
    b->picture = 1;
    std::strcpy(b->text, "missing.bmp");
    b->w = 40;
    b->h = 30;
    xobject* ok = xv_create(XV_BUTTON);
    ok->picture = 1;
    ok->x = 100;
    std::strcpy(ok->text, picture_file("button.bmp", bmp(13, 17)).c_str());
    // The second showing must not change the sizes again: the missing picture leaves 40 x 30, and
    // the loaded one is still 12 + 6 by 16 + 6.
    xv_show(win);
    xv_close(win);
    xv_show(win);
    remove_pictures();
    EXPECT_EQ(b->w, 40);
    EXPECT_EQ(b->h, 30);
    EXPECT_EQ(ok->w, 12 + 6);
    EXPECT_EQ(ok->h, 16 + 6);
}

TEST(Bmp, PressingAPictureButtonOnlyChangesItsFrame) {
    boot_toolkit();
    xobject* win = make_window(10, 10, 300, 200);
    xobject* b = xv_create(XV_BUTTON);
    b->picture = 1;
    b->x = b->y = 20;
    std::strcpy(b->text, picture_file("pressed.bmp", bmp(13, 17)).c_str());
    xv_show(win);
    remove_pictures();
    auto before = screen_copy();
    xv_viewclient(win);
    xv_draw(b, 1);
    auto after = screen_copy();
    int inside = 0, frame = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            size_t i = size_t(y) * 640 + size_t(x);
            if (before[i] == after[i]) continue;
            // The window is at 10, its client area starts 5 further right and 22 further down, and
            // the button is at 20 in it: 10 + 5 + 20 = 35 and 10 + 22 + 20 = 52.
            int cx = x - 35, cy = y - 52;  // relative to the button's corner
            bool edge = cx == 0 || cy == 0 || cx == b->w || cy == b->h;
            (edge ? frame : inside)++;
        }
    // Without this check a press that drew nothing at all would pass as well.
    EXPECT_GT(frame, 0);
    EXPECT_EQ(inside, 0);
}

TEST(Bmp, TheWidestPictureFillsItsRowBuffer) {
    boot_toolkit();
    setviewport(0, 0, 639, 479, 1);
    auto data = bmp(664, 3);
    int16_t w = 0, h = 0;
    ximage* image = nullptr;
    // Starting at -24 puts the last column, 663, on screen column 639, where it can be read back.
    xv_drawbmp(-24, 0, &w, &h, &image, data.data(), data.size());
    EXPECT_EQ(w, 663);
    EXPECT_EQ(h, 2);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(screen_pixel(639, r), (663 + 3 * r) % 16) << r;
}

TEST(Bmp, AKeptPictureOfSeveralBandsKeepsItsHeight) {
    boot_toolkit();
    setviewport(0, 0, 639, 479, 1);
    auto data = bmp(13, 150);  // bands of 60, 60 and 30 rows
    int16_t w = 0, h = 0;
    ximage* image = nullptr;
    xv_drawbmp(10, 20, &w, &h, &image, data.data(), data.size());
    ASSERT_NE(image, nullptr);
    // Three bands give 2 here, so nb is the index of the last band and not their number.
    EXPECT_EQ(image->nb, 2);
    w = h = 0;
    // With no data passed, the size can come only from the kept image: 60 + 60 + 30 rows, less
    // one, is 149.
    xv_drawbmp(10, 20, &w, &h, &image, nullptr, 0);  // from memory now
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 149);
}
