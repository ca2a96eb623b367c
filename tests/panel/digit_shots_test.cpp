// The frequency and start/stop windows of the running program, read back
// digit by digit from its screenshots: every number whole, none cut at
// the window's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "panel/state.h"
#include "support.h"

namespace {

struct rect {
    int x, y, w, h;
};

// The black canvas inside a window's rectangle: the longest run of pixels
// black in three rows one under the other (a frame's line is thinner),
// then the longest black run of the column just inside its left.
rect canvas_in(const rgb_image& img, rect win) {
    auto black = [&](int x, int y) {
        return img.colour(x, y) == 0 && img.colour(x, y + 1) == 0 && img.colour(x, y + 2) == 0;
    };
    int best_len = 0, left = 0;
    for (int y = win.y; y < win.y + win.h - 2; y++)
        for (int x = win.x, run = 0; x < win.x + win.w; x++) {
            run = black(x, y) ? run + 1 : 0;
            if (run > best_len) best_len = run, left = x - run + 1;
        }
    int top = 0, tall = 0;
    for (int y = win.y, run = 0; y < win.y + win.h; y++) {
        run = img.colour(left + 2, y) == 0 && img.colour(left + 3, y) == 0 ? run + 1 : 0;
        if (run > tall) tall = run, top = y - run + 1;
    }
    return {left, top, best_len, tall};
}

// What a row of seven-segment digits (size s, its tops at row * s + 1 in
// the canvas) shows: the text read from the lit pixels, their colours, and
// the rightmost lit column.
struct shown_number {
    std::string text;  // '?' for a character that is no whole digit
    std::set<int> colours;
    int right = -1;
};

const char* const digit_segments[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                        "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};

shown_number read_number(const rgb_image& img, rect c, int row, int s) {
    shown_number n;
    int top = c.y + row * s - 2, bottom = top + 25 * s + 6;
    auto lit = [&](int x, int y) {
        int k = img.colour(x, y);
        return k > 0 ? k : 0;
    };
    auto column_lit = [&](int x) {
        for (int y = top; y <= bottom; y++)
            if (lit(x, y)) return true;
        return false;
    };
    // Characters are runs of lit columns; every digit's top is the row's.
    struct run {
        int first, last, low, high;
    };
    std::vector<run> runs;
    for (int x = c.x; x < c.x + c.w; x++) {
        if (!column_lit(x)) continue;
        run r{x, x, bottom, top};
        while (x < c.x + c.w && column_lit(x)) r.last = x++;
        for (int cx = r.first; cx <= r.last; cx++)
            for (int y = top; y <= bottom; y++)
                if (int k = lit(cx, y)) {
                    n.colours.insert(k);
                    r.low = std::min(r.low, y);
                    r.high = std::max(r.high, y);
                }
        runs.push_back(r);
        n.right = r.last - c.x;
    }
    int cy = bottom;
    for (const run& r : runs) cy = std::min(cy, r.low);
    for (const run& r : runs) {
        // A point: a dash of 2s + 1 pixels at the digits' foot, s + 1 passes.
        if (r.last - r.first == 3 * s && r.low == cy + 24 * s && r.high == cy + 25 * s) {
            n.text += '.';
            continue;
        }
        // Every digit lights b or c, so its right edge gives its cell.
        int cx = r.last - 15 * s;
        std::string segments;
        bool whole = true;
        for (char seg = 'a'; seg <= 'g'; seg++) {
            int on = 0;
            for (int i = 0; i <= s; i++) {
                int px = cx + i, py = cy + i;
                switch (seg) {
                    case 'a': on += lit(px + 7 * s, py) != 0; break;
                    case 'b': on += lit(px + 14 * s, py + 6 * s) != 0; break;
                    case 'c': on += lit(px + 14 * s, py + 18 * s) != 0; break;
                    case 'd': on += lit(px + 7 * s, py + 24 * s) != 0; break;
                    case 'e': on += lit(px, py + 18 * s) != 0; break;
                    case 'f': on += lit(px, py + 6 * s) != 0; break;
                    case 'g': on += lit(px + 7 * s, py + 12 * s) != 0; break;
                }
            }
            if (on == s + 1) segments += seg;
            if (on != 0 && on != s + 1) whole = false;
        }
        char ch = '?';
        for (int d = 0; d < 10; d++)
            if (whole && segments == digit_segments[d]) ch = (char)('0' + d);
        n.text += ch;
    }
    return n;
}

// The frequency as the system computes it, in the texts a window may show.
float hertz(int fnumber, double mult) { return (float)((double)fnumber / (double)fnum_per_hz * mult); }
std::string with_decimal(float hz) {
    char t[32];
    snprintf(t, sizeof t, "%.1f", (double)hz);
    return t;
}
std::string whole_hertz(float hz) {
    char t[32];
    snprintf(t, sizeof t, "%.0f", (double)hz);
    return t;
}

bool lit_on_column(const rgb_image& img, rect c, int x) {
    for (int y = c.y; y < c.y + c.h; y++)
        if (img.colour(x, y) > 0) return true;
    return false;
}

const rect freq_window = {0, 350, 350, 125}, marks_window = {200, 10, 300, 210};
const int DIGIT_SIZE = 2, FIRST_ROW = 10, SECOND_ROW = 60;

// Runs the script beside this test in a directory of its own: the
// directory, or "" (the failure said) when the run ended badly.
std::string run_shot_script(const std::string& name, const std::string& script) {
    std::string dir = scratch_dir("tests-panel/" + name);
    run_result r = run_script(dir, read_file(std::string(TEST_DIR) + "/" + script));
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    return r.status == 0 ? dir : "";
}

// A shot and the canvas of the window in it, which must be larger than
// min_w x min_h and leave its right-hand column dark: not ok (the failure
// said) when it is not so.
struct canvas_shot {
    rgb_image img;
    rect canvas = {};
    bool ok = false;
};
canvas_shot read_canvas(const std::string& path, rect window, int min_w, int min_h) {
    canvas_shot s;
    s.img = read_png(path);
    EXPECT_GT(s.img.w, 0) << path;
    if (s.img.w == 0) return s;
    s.canvas = canvas_in(s.img, window);
    EXPECT_GT(s.canvas.w, min_w);
    EXPECT_GT(s.canvas.h, min_h);
    s.ok = s.canvas.w > min_w && s.canvas.h > min_h;
    if (s.ok) {
        EXPECT_FALSE(lit_on_column(s.img, s.canvas, s.canvas.x + s.canvas.w - 1));
    }
    return s;
}

TEST(DigitShots, FrequencyWindowShowsEveryDigitWhole) {
    std::string dir = run_shot_script("frequency", "frequency_shot.txt");
    ASSERT_FALSE(dir.empty());
    const struct {
        const char* shot;
        double mult;
        bool decimal_fits;  // the digits with their tenth fit the window
    } cases[] = {
        {"at32.png", 32, false},  // 14006.9: rounded to 14007
        {"at16.png", 16, true},   // 7003.4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        const canvas_shot shot = read_canvas(dir + "/" + c.shot, freq_window, 300, 80);
        ASSERT_TRUE(shot.ok);
        shown_number n = read_number(shot.img, shot.canvas, FIRST_ROW, DIGIT_SIZE);
        float hz = hertz(577, c.mult);
        EXPECT_EQ(n.text, c.decimal_fits ? with_decimal(hz) : whole_hertz(hz));
        EXPECT_EQ(n.colours, std::set<int>{FREQ_COLOR_OFF});
        EXPECT_LT(n.right, shot.canvas.w - 1);
    }
}

// Relative luminance of a standard colour, 0 black to 1 white.
double luminance(int colour) {
    static const uint8_t standard[16][3] = {
        {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
        {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
        {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
    };
    const uint8_t* p = standard[colour];
    return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
}

TEST(DigitShots, StartStopMarksAreWholeAndReadableWhileASweepRuns) {
    const struct {
        const char* shot;
        double mult;
    } cases[] = {
        {"tone_sweep.png", 32},     // 14006.9 and 14322.5
        {"measured_sweep.png", 4},  // 1750.9 and 1790.3
    };
    std::string dir = run_shot_script("marks", "marks_shot.txt");
    ASSERT_FALSE(dir.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        const canvas_shot shot = read_canvas(dir + "/" + c.shot, marks_window, 250, 170);
        ASSERT_TRUE(shot.ok);
        const struct { int row, fnumber; } marks[] = {{FIRST_ROW, 577}, {SECOND_ROW, 590}};
        for (const auto& m : marks) {
            SCOPED_TRACE(m.fnumber);
            shown_number n = read_number(shot.img, shot.canvas, m.row, DIGIT_SIZE);
            float hz = hertz(m.fnumber, c.mult);
            EXPECT_TRUE(n.text == with_decimal(hz) || n.text == whole_hertz(hz)) << n.text;
            EXPECT_LT(n.right, shot.canvas.w - 1);
            ASSERT_EQ(n.colours.size(), 1u);
            // Readable on the black canvas: dark blue (0.03) is not.
            EXPECT_GT(luminance(*n.colours.begin()), 0.3) << *n.colours.begin();
        }
    }
}

}  // namespace
