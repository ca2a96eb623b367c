// The PCX encoder byte for byte, and whole exports read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/pcx.h"
#include "graphics.h"
#include "offscreen.h"
#include "support.h"
#include "measure/graph_window.h"
#include "pc/machine.h"

namespace {

using bytes = std::vector<uint8_t>;

struct run {
    int value, count;
};

// Feeds the pixels to pcx_put, flushes, and returns what it wrote.
bytes encode(const std::vector<run>& pixels) {
    char* data = nullptr;
    size_t size = 0;
    // The encoder writes through the global pcx_file, so a memory stream put there catches its
    // bytes without a real file.
    pcx_file = open_memstream(&data, &size);
    for (const run& r : pixels)
        for (int i = 0; i < r.count; i++) EXPECT_EQ(pcx_put(r.value), 0);
    EXPECT_EQ(pcx_put(-1), 0);
    // Closing comes before the copy: data and size are only settled once the stream is flushed or
    // closed. The buffer is then ours to free.
    fclose(pcx_file);
    pcx_file = nullptr;
    bytes out(data, data + size);
    free(data);
    return out;
}

// Returns unit written times over, then tail once: the shape of a long run, full pieces followed
// by the remainder.
bytes repeat(const bytes& unit, int times, const bytes& tail) {
    bytes out;
    for (int i = 0; i < times; i++) out.insert(out.end(), unit.begin(), unit.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(PcxEncoder, RunsAsTheFileFormatWritesThem) {
    // A run is a count byte, 0xC0 plus at most 63, then the value. So 130 sevens split into 63 +
    // 63 + 4, the last as C4 07, and 610 * 321 = 195810 zeros into 3108 * 63 plus 6, ending in C6
    // 00. Values from 192 up look like count bytes, so even a single one needs a count of 1 in
    // front.
    struct {
        const char* what;
        std::vector<run> pixels;
        bytes expected;
    } cases[] = {
        {"all-zero area crosses row ends", {{0, 610 * 321}}, repeat({0xFF, 0x00}, 3108, {0xC6, 0x00})},
        {"run of 64", {{5, 64}}, {0xFF, 5, 0xC1, 5}},
        {"run of 130", {{7, 130}}, {0xFF, 7, 0xFF, 7, 0xC4, 7}},
        {"run of 63 exactly", {{3, 63}}, {0xFF, 3}},
        {"lone 191 stays one byte", {{191, 1}}, {191}},
        {"lone 192 is a run", {{192, 1}}, {0xC1, 192}},
        {"lone 255 is a run", {{255, 1}}, {0xC1, 255}},
        {"mixed", {{1, 2}, {2, 1}, {1, 1}, {200, 2}}, {0xC2, 1, 2, 1, 0xC2, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(c.pixels), c.expected) << c.what;
}

TEST(PcxEncoder, FailedWriteIsReported) {
    // With no file open each write fails, which stands for a disk error. The order matters: a put
    // only reports the failure when a change of value or the flush forces the pending run out.
    pcx_file = nullptr;
    EXPECT_EQ(pcx_run(1, 1), -1);
    EXPECT_EQ(pcx_put(4), 0);   // only pending so far
    EXPECT_EQ(pcx_put(5), -1);  // the pending run cannot be written
    EXPECT_EQ(pcx_put(-1), -1);
    // A failed flush still ends the run: nothing of it leaks into the next file.
    EXPECT_EQ(encode({{5, 1}}), bytes{5});
}

// An independent reading of the file: header, rows, palette.
struct pcx_image {
    bytes header;
    std::vector<uint8_t> pixels;  // 610 x 311
    bytes trailer;
};

pcx_image decode(const std::string& file) {
    pcx_image img;
    const uint8_t* p = (const uint8_t*)file.data();
    size_t n = file.size();
    img.header.assign(p, p + 128);
    size_t i = 128;
    // Stops by pixel count, not at the end of the file, since palette bytes would otherwise be
    // read as runs. A run that overshoots leaves more than 610 * 311 pixels, which the caller's
    // size check catches.
    while (img.pixels.size() < 610u * 311u && i < n) {
        uint8_t b = p[i++];
        int count = 1;
        if (b >= 0xC0) {
            // The low six bits are the count and the next byte is the colour: C4 07 gives four
            // pixels of 7.
            count = b & 0x3F;
            b = p[i++];
        }
        img.pixels.insert(img.pixels.end(), count, b);
    }
    img.trailer.assign(p + i, p + n);
    return img;
}

TEST(PcxExport, DrawingAreaHeaderAndPalette) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/pcx_export");
    // A drawing area like the Graph window's canvas, with a pattern that
    // has runs across row ends and colours of every kind.
    setviewport(13, 27, 13 + 600, 27 + 290, 1);
    clearviewport();
    // Bars 37 pixels wide stand side by side, each 13 rows lower than the last: colour 2 covers x
    // 74 to 110 and y 26 to 106.
    for (int c = 0; c < 16; c++) {
        setfillstyle(SOLID_FILL, c);
        bar(c * 37, (c * 13) % 200, c * 37 + 36, (c * 13) % 200 + 80);
    }
    // The far corner of the 601 x 291 viewport, so an export one column or row short is noticed.
    putpixel(600, 290, 14);
    ASSERT_TRUE(pcx_export("abc"));
    EXPECT_STREQ(graph_title, "abc.pcx");

    pcx_image img = decode(read_file("abc.pcx"));
    const uint8_t expected_header_start[] = {10,   5,    1,    8,    0,    0,    0,    0,
                                             0x61, 0x02, 0x36, 0x01, 0x80, 0x02, 0xE0, 0x01};
    EXPECT_EQ(bytes(img.header.begin(), img.header.begin() + 16),
              bytes(std::begin(expected_header_start), std::end(expected_header_start)));
    EXPECT_EQ(img.header[65], 1);
    // Words are stored low byte first, hence the shift of the second byte.
    EXPECT_EQ(img.header[66] | img.header[67] << 8, 610);
    EXPECT_EQ(img.header[68] | img.header[69] << 8, 2);
    EXPECT_EQ(bytes(img.header.begin() + 70, img.header.end()), bytes(58, 0));

    // The file's own palette: EGA colours, but colour 6 is AA AA 00.
    const uint8_t pal[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0xAA, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    };
    EXPECT_EQ(bytes(img.header.begin() + 16, img.header.begin() + 64), bytes(&pal[0][0], &pal[0][0] + 48));
    // One marker byte and 256 entries of three bytes: 1 + 768 = 769.
    ASSERT_EQ(img.trailer.size(), 769u);
    EXPECT_EQ(img.trailer[0], 12);
    // The 16 colours repeat through all 256 entries, so entry 22 equals entry 6.
    for (int k = 0; k < 256; k++)
        for (int j = 0; j < 3; j++) ASSERT_EQ(img.trailer[1 + k * 3 + j], pal[k % 16][j]) << k;

    const uint8_t* fb = pc::screen::framebuffer();
    ASSERT_EQ(img.pixels.size(), 610u * 311u);  // no run runs past the raster
    for (int y = 0; y < 311; y++)
        for (int x = 0; x < 610; x++) {
            // The framebuffer holds 640 pixels a row and the viewport starts at (13, 27), so
            // picture pixel (0, 0) is fb[27 * 640 + 13]. The picture is larger than the viewport;
            // what lies right of x 600 or below y 290 must be 0.
            int want = x <= 600 && y <= 290 ? fb[(27 + y) * 640 + 13 + x] : 0;
            ASSERT_EQ(img.pixels[y * 610 + x], want) << x << "," << y;
        }
}

TEST(PcxExport, AllBlackAreaIsRunsAcrossRowEndsThenThePalette) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/pcx_black");
    // This viewport is 616 x 307, wider and lower than the picture, yet the exported size stays
    // 610 x 311.
    setviewport(18, 23, 633, 329, 1);
    clearviewport();
    ASSERT_TRUE(pcx_export("black"));
    std::string file = read_file("black.pcx");
    // Must hold before the next line, which cuts the 128 header bytes and the 769 palette bytes
    // off the ends.
    ASSERT_GT(file.size(), 128u + 769u);
    bytes data(file.begin() + 128, file.end() - 769);
    // 610 x 311 pixels: 3011 runs of 63 and a last run of 17.
    EXPECT_EQ(data, repeat({0xFF, 0x00}, 3011, {0xD1, 0x00}));
    EXPECT_EQ((uint8_t)file[file.size() - 769], 12);
}

TEST(PcxExport, UncreatableFileGivesTheErrorReport) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/pcx_refused");
    uint64_t before = pc::clock::now();
    // The directory is absent from the fresh scratch directory, so the file cannot be created. The
    // title is still set to the full name.
    EXPECT_FALSE(pcx_export("no-such-dir/abc"));
    EXPECT_STREQ(graph_title, "no-such-dir/abc.pcx");
    EXPECT_GE(pc::clock::now() - before, 2300000u);  // the beeps and pauses
    EXPECT_EQ(pcx_file, nullptr);
}

}  // namespace
