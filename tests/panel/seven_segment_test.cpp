// Seven-segment numbers checked pixel by pixel on the screen.
#include <gtest/gtest.h>

#include <string>

#include "panel/seven_segment.h"
#include "graphics.h"
#include "offscreen.h"

namespace {

class Digits : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boot_offscreen({}, error)) << error;
        setviewport(0, 0, 639, 479, 1);
        setbkcolor(0);
        clearviewport();
        last_len = 0;
    }
};

// Pixel of segment seg of the cell at (x, y), size s, pass i: a point in
// the middle of the segment's line.
int segment_pixel(char seg, int x, int y, int s, int i) {
    x += i;
    y += i;
    switch (seg) {
        case 'a': return screen_pixel(x + 7 * s, y);
        case 'b': return screen_pixel(x + 14 * s, y + 6 * s);
        case 'c': return screen_pixel(x + 14 * s, y + 18 * s);
        case 'd': return screen_pixel(x + 7 * s, y + 24 * s);
        case 'e': return screen_pixel(x, y + 18 * s);
        case 'f': return screen_pixel(x, y + 6 * s);
        case 'g': return screen_pixel(x + 7 * s, y + 12 * s);
    }
    return -1;
}

void expect_digit(const char* lit, int x, int y, int s, int colour) {
    for (int i = 0; i <= s; i++)
        for (char seg = 'a'; seg <= 'g'; seg++) {
            bool on = std::string(lit).find(seg) != std::string::npos;
            EXPECT_EQ(segment_pixel(seg, x, y, s, i), on ? colour : 0)
                << "segment " << seg << " pass " << i << " of the cell at x " << x;
        }
}

TEST_F(Digits, FourFortyAtSizeTwo) {
    draw_number(440.0f, 0.0f, 12, 0, 2);
    expect_digit("bcfg", 11, 21, 2, 12);
    expect_digit("bcfg", 71, 21, 2, 12);
    expect_digit("abcdef", 131, 21, 2, 12);
    expect_digit("abcdef", 201, 21, 2, 12);
    // The point at 191: a dash of 2s + 1 pixels in each of the three passes.
    for (int i = 0; i <= 2; i++) {
        EXPECT_EQ(screen_pixel(191 + i, 69 + i), 12);
        EXPECT_EQ(screen_pixel(195 + i, 69 + i), 12);
        EXPECT_EQ(screen_pixel(196 + i, 69 + i), 0);
    }
    // Nothing left of the first cell, above the tops or below the bottoms.
    for (int y = 0; y < 80; y++) EXPECT_EQ(screen_pixel(10, y), 0);
    for (int x = 0; x < 260; x++) {
        EXPECT_EQ(screen_pixel(x, 20), 0);
        EXPECT_EQ(screen_pixel(x, 72), 0);
    }
    EXPECT_EQ(last_len, 5);
}

TEST_F(Digits, SameLengthOverwritesInPlace) {
    draw_number(888.8f, 0.0f, 14, 0, 1);
    putpixel(600, 400, 5);
    draw_number(171.1f, 0.0f, 14, 0, 1);
    // Size 1: cells at 11, 41, 71, point at 101, last cell at 106; top at 11.
    expect_digit("bc", 11, 11, 1, 14);
    expect_digit("abc", 41, 11, 1, 14);
    expect_digit("bc", 71, 11, 1, 14);
    expect_digit("bc", 106, 11, 1, 14);
    EXPECT_EQ(screen_pixel(600, 400), 5);
}

TEST_F(Digits, LengthChangeClears) {
    const struct {
        float from, to;
        bool clears;
    } cases[] = {
        {999.9f, 1000.0f, true},
        {438.5f, 440.8f, false},
        {1000.0f, 99.5f, true},
    };
    for (const auto& c : cases) {
        clearviewport();
        draw_number(c.from, 0.0f, 10, 0, 2);
        putpixel(600, 400, 5);
        draw_number(c.to, 0.0f, 10, 0, 2);
        EXPECT_EQ(screen_pixel(600, 400), c.clears ? 0 : 5) << c.from << " -> " << c.to;
    }
}

TEST_F(Digits, SecondNumberNeverClearsAndSitsAtRow60) {
    draw_number(440.0f, 0.0f, 10, 0, 2);
    putpixel(600, 400, 5);
    draw_number(440.0f, 12345.5f, 10, 9, 2);
    EXPECT_EQ(screen_pixel(600, 400), 5);
    expect_digit("bc", 11, 121, 2, 9);     // "1"
    expect_digit("abdeg", 71, 121, 2, 9);  // "2"
    expect_digit("bcfg", 11, 21, 2, 10);   // first number unchanged
    EXPECT_EQ(second_number, 0);
    EXPECT_EQ(last_len, 7);
}

TEST_F(Digits, MinusSignTakesACellAndDrawsNothing) {
    draw_number(-5.0f, 0.0f, 15, 0, 1);
    expect_digit("acdfg", 41, 11, 1, 15);  // the 5 one cell to the right
    for (int y = 0; y < 40; y++)
        for (int x = 11; x < 40; x++) EXPECT_EQ(screen_pixel(x, y), 0);
}

TEST_F(Digits, PassesPerSize) {
    for (int s : {1, 3}) {
        clearviewport();
        last_len = 0;
        draw_number(8.0f, 0.0f, 15, 0, s);
        // s + 1 passes one pixel apart, then nothing.
        for (int i = 0; i <= s; i++) EXPECT_EQ(screen_pixel(11 + i, 10 * s + 1 + i + 6 * s), 15) << s;
        EXPECT_EQ(screen_pixel(11 + s + 1, 10 * s + 1 + s + 1 + 6 * s), 0) << s;
    }
}

// A number the viewport cannot hold with its tenth is shown rounded, and
// at a smaller size where even that does not fit; never cut at the edge.
TEST_F(Digits, NumbersThatDoNotFitLoseTheirTenthThenSize) {
    const struct {
        int width;
        int size_shown;
        const char* last_digit;  // segments of the digit in the fifth cell
        int point_x;             // -1: no point drawn
    } cases[] = {
        {640, 2, "acdefg", 311},  // 14006.9: the 6 in the fifth cell, the point, the 9
        {330, 2, "abc", -1},      // 14007
        {200, 1, "abc", -1},      // 14007 at size 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        setviewport(0, 0, 639, 479, 1);
        clearviewport();
        setviewport(0, 0, c.width - 1, 479, 1);
        last_len = 0;
        draw_number(14006.9f, 0.0f, 10, 0, 2);
        int s = c.size_shown, top = 10 * s + 1;
        expect_digit("bc", 11, top, s, 10);
        expect_digit("bcfg", 11 + 30 * s, top, s, 10);
        expect_digit(c.last_digit, 11 + 120 * s, top, s, 10);
        if (c.point_x < 0) {
            for (int x = 11 + 120 * s + 16 * s; x < c.width; x++)
                for (int y = 0; y < 120; y++) ASSERT_EQ(screen_pixel(x, y), 0) << x << "," << y;
        } else {
            expect_digit("abcdfg", c.point_x + 10, top, s, 10);
            EXPECT_EQ(screen_pixel(c.point_x, top + 24 * s), 10);
        }
    }
    // Shown smaller, then at full size with as many characters (888.8):
    // the smaller digits are cleared away, not left above the larger.
    setviewport(0, 0, 199, 479, 1);
    last_len = 0;
    draw_number(14006.9f, 0.0f, 10, 0, 2);
    ASSERT_EQ(screen_pixel(131 + 7, 11), 10);  // the 7's top at size 1
    setviewport(0, 0, 639, 479, 1);
    draw_number(888.8f, 0.0f, 10, 0, 2);
    EXPECT_EQ(screen_pixel(131 + 7, 11), 0) << "the size-1 7 left behind";
}

}  // namespace
