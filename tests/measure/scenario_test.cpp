// The real program, headless: measured sweeps into the Graph window, the
// reference correction, the pointer functions and the oscilloscope.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include <unistd.h>

#include "graph_reading.h"
#include "support.h"
#include "drive.h"
#include "offscreen.h"
#include "port_trace.h"

namespace {

std::string script(const char* name) { return read_file(std::string(TEST_DIR) + "/scripts/" + name); }

// The Graph window's canvas in a shot: pixel colours by canvas coordinates.
struct canvas {
    rgb_image s;
    int ox = 0, oy = 0;
    int at(int x, int y) const { return s.colour(ox + x, oy + y); }
};

void load_canvas(const std::string& path, canvas& c) {
    ASSERT_TRUE(read_png(path, c.s)) << path;
    ASSERT_TRUE(find_canvas(c.s, c.ox, c.oy)) << "no axes in " << path;
}

// Rows of one colour in each column of the plot area, outside the grid.
std::map<int, std::vector<int>> curve_rows(const canvas& c, int colour) {
    std::map<int, std::vector<int>> rows;
    for (int x = 31; x <= 569; x++)
        for (int y = 11; y < 279; y++)
            if (c.at(x, y) == colour && (colour != 15 || (x % 30 && y % 30))) rows[x].push_back(y);
    return rows;
}

double mean_row(const std::map<int, std::vector<int>>& rows, int x1, int x2) {
    double sum = 0;
    int n = 0;
    for (auto& [x, ys] : rows)
        if (x >= x1 && x <= x2)
            for (int y : ys) sum += y, n++;
    return n ? sum / n : NAN;
}

const canvas& typical_graph() {
    static canvas c;
    static bool done = false;
    if (!done) {
        done = true;
        // Tests run as separate processes, side by side: one run each.
        std::string dir = scratch_dir("tests-measure-scenario/typical-" + std::to_string(getpid()));
        EXPECT_EQ(
            run_script(dir, script("typical.txt") + "key Alt-X\nwait 4000\n", {"VELATONE_DUT=lowpass:2000"})
                .status,
            0)
            << read_file(dir + "/stderr.txt");
        load_canvas(dir + "/graph.png", c);
    }
    return c;
}

TEST(TypicalMeasurement, GraphWindowShowsAxesGridLabelsAndGraphZero) {
    const canvas& c = typical_graph();
    EXPECT_EQ(c.at(22, 100), 14);
    EXPECT_EQ(c.at(400, 280), 14);
    int grid = 0;
    for (int y = 0; y < 279; y++) grid += c.at(90, y) == 15;
    EXPECT_GT(grid, 50) << "dashed grid line at x 90";
    EXPECT_LT(grid, 270) << "dashed, not solid";
    int labels = 0;
    for (int y = 289; y < 305; y++)
        for (int x = 72; x < 600; x++) labels += c.at(x, y) == 15;
    EXPECT_GT(labels, 100) << "labels under the axis";
    auto rows = curve_rows(c, 9);
    EXPECT_GT(rows.size(), 500u) << "graph 0 spans the plot";
}

TEST(TypicalMeasurement, LowPassCurveFallsAboveTwoKilohertz) {
    // Downward from 2958.6 Hz: the left of the plot is above 2 kHz.
    auto rows = curve_rows(typical_graph(), 9);
    double high = mean_row(rows, 31, 80), low = mean_row(rows, 450, 569);
    // y = 525 - 2v: the attenuated tone lies lower on the screen.
    EXPECT_GT(high - low, 40) << "high " << high << " low " << low;
}

TEST(MultiGraphScenario, SevenCurvesInColoursNineToFifteen) {
    std::string dir = scratch_dir("tests-measure-scenario/multigraph");
    ASSERT_EQ(run_script(dir, script("multigraph.txt")).status, 0) << read_file(dir + "/stderr.txt");
    canvas c;
    load_canvas(dir + "/graph.png", c);
    double last = 0;
    for (int colour = 9; colour <= 15; colour++) {
        SCOPED_TRACE(colour);
        auto rows = curve_rows(c, colour);
        EXPECT_GT(rows.size(), 300u);
        double y = mean_row(rows, 31, 569);
        EXPECT_GT(y, last + 5) << "each curve 1.5 dB below the one before";
        last = y;
    }
}

TEST(ReferenceCorrection, BareCardPathMeasuresFlat) {
    std::string dir = scratch_dir("tests-measure-scenario/corrected");
    ASSERT_EQ(run_script(dir, script("corrected.txt")).status, 0) << read_file(dir + "/stderr.txt");
    canvas c;
    load_canvas(dir + "/graph.png", c);
    auto rows = curve_rows(c, 9);
    ASSERT_GT(rows.size(), 500u);
    // The level in each pixel column. Single steps where the tone is a
    // whole fraction of the sampling rate (about 20.8 kHz / 8) read low,
    // as direct-mode sampling does, and a few columns of them by up to 4
    // values; the column level is the curve.
    std::vector<int> level;
    for (auto& [x, ys] : rows) {
        std::vector<int> v = ys;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        level.push_back(v[v.size() / 2]);
    }
    std::vector<int> sorted = level;
    std::sort(sorted.begin(), sorted.end());
    int median = sorted[sorted.size() / 2];
    EXPECT_LT(median, 60) << "the card passes the tone near full level";
    int outside = 0, worst = 0;
    for (int y : level) {
        outside += std::abs(y - median) > 6;  // 3 step values
        worst = std::max(worst, std::abs(y - median));
    }
    EXPECT_LE(outside, (int)level.size() / 50) << "columns off the level by more than 3 step values";
    EXPECT_LE(worst, 8) << "no column off by more than 4 step values";
}

// A curve pixel of graph 0 with curve pixels on both sides, in screen
// coordinates, at x or the first column right of it that has one.
bool pick_on_curve(const canvas& c, int x, int& sx, int& sy) {
    for (int at = x; at < x + 40; at++)
        for (int y = 11; y < 279; y++)
            if (c.at(at, y) == 9 && c.at(at - 1, y) == 9 && c.at(at + 1, y) == 9) {
                sx = c.ox + at;
                sy = c.oy + y;
                return true;
            }
    return false;
}

TEST(GraphPointer, TrackingRetunesAndLeftPressWritesTheFrequency) {
    canvas first;
    first = typical_graph();
    int lx, ly, rx, ry;
    ASSERT_TRUE(pick_on_curve(first, 100, lx, ly));
    ASSERT_TRUE(pick_on_curve(first, 500, rx, ry));

    // The same run, deterministic, then the pointer over the curve.
    std::string base = script("typical.txt");
    uint64_t t = 0;
    {
        std::istringstream in(base);
        std::string line;
        int ms;
        while (std::getline(in, line))
            if (std::sscanf(line.c_str(), "wait %d", &ms) == 1) t += (uint64_t)ms * 1000;
    }
    char extra[400];
    std::snprintf(
        extra, sizeof extra,
        "move %d %d\nwait 1000\nmove %d %d\nwait 1000\nshot tracked.png\n"
        "click left %d %d\nwait 300\nmove 630 470\nwait 100\nshot readout.png\nkey Alt-X\nwait 4000\n",
        lx, ly, rx, ry, lx, ly);
    std::string dir = scratch_dir("tests-measure-scenario/pointer");
    ASSERT_EQ(
        run_script(dir, base + extra, {"VELATONE_DUT=lowpass:2000", "VELATONE_PORTLOG=ports.log"}).status, 0)
        << read_file(dir + "/stderr.txt");

    std::vector<traced_access> log;
    ASSERT_TRUE(read_port_log(dir + "/ports.log", log));
    auto tuned = fnum_tunings(log);
    auto last_before = [&](uint64_t until) {
        int f = -1;
        for (auto& [when, fnum] : tuned)
            if (when >= t && when < until) f = fnum;
        return f;
    };
    int left = last_before(t + 1000000), right = last_before(t + 2000000);
    // Downward sweep from 975 to 52: frequencies fall from left to right.
    EXPECT_LE(left, 975);
    EXPECT_GE(right, 52);
    EXPECT_GT(left, right + 300) << left << " " << right;

    canvas tracked, readout;
    load_canvas(dir + "/tracked.png", tracked);
    load_canvas(dir + "/readout.png", readout);
    int magenta = 0;
    for (int y = 336; y < tracked.s.h; y++)
        for (int x = 0; x < 350; x++) magenta += tracked.s.colour(x, y) == 13;
    EXPECT_GT(magenta, 50) << "the frequency window shows the tracked frequency in colour 13";
    // The number shown is the frequency of the F-number set, at x4.
    std::string shown = read_digits(tracked.s, 0, 372, 349, 474, 13, 2);
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(std::stod(shown), played_hz(right, 4), 0.06) << "F-number " << right;
    int yellow_before = 0, yellow_after = 0;
    for (int y = ly - 30; y < ly; y++)
        for (int x = lx - 12; x < lx + 60; x++) {
            yellow_before += first.s.colour(x, y) == 14;
            yellow_after += readout.s.colour(x, y) == 14;
        }
    EXPECT_GT(yellow_after, yellow_before + 20) << "the readout tick and text above the pointer";
}

// Upward crossings of the trace through its middle, in pixels apart.
double trace_period(const canvas& c) {
    std::vector<double> ymean;
    for (int x = 31; x <= 568; x++) {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < 285; y++)
            if (c.at(x, y) == 11) sum += y, n++;
        ymean.push_back(n ? sum / n : NAN);
    }
    double lo = 1e9, hi = -1e9;
    for (double y : ymean)
        if (!std::isnan(y)) lo = std::min(lo, y), hi = std::max(hi, y);
    double mid = (lo + hi) / 2;
    std::vector<int> up;
    for (size_t i = 0; i + 1 < ymean.size(); i++)
        if (ymean[i] > mid && ymean[i + 1] <= mid) up.push_back((int)i);
    if (up.size() < 3) return NAN;
    return double(up.back() - up.front()) / double(up.size() - 1);
}

std::vector<int> region(const canvas& c, int x1, int x2) {
    std::vector<int> px;
    for (int y = 288; y < 300; y++)
        for (int x = x1; x <= x2; x++) px.push_back(c.at(x, y));
    return px;
}

TEST(ScopeScenario, OneKilohertzTraceAndItsKeys) {
    std::vector<uint8_t> sine(44100);
    for (size_t i = 0; i < sine.size(); i++)
        sine[i] = (uint8_t)std::lround(128 + 100 * std::sin(2 * M_PI * 1000 * i / 44100.0));
    std::string dir = scratch_dir("tests-measure-scenario/scope");
    std::string wav = write_wav("sine1k.wav", sine, 44100);
    ASSERT_EQ(run_script(dir, script("scope.txt"), {"VELATONE_INPUT=wav:" + wav}).status, 0)
        << read_file(dir + "/stderr.txt");
    std::map<std::string, canvas> at;
    for (const char* name : {"start", "plus", "zero", "comma", "dot", "unlocked", "after"}) {
        canvas c;
        ASSERT_TRUE(read_png(dir + "/" + name + ".png", c.s)) << name;
        at[name] = c;
    }
    // No axes in scope mode: the canvas is found from a normal redraw of
    // the same window, which lies where the Graph window always lies.
    canvas ref = typical_graph();
    for (auto& [name, c] : at) c.ox = ref.ox, c.oy = ref.oy;

    // A sample every 48 us of conversion and polls plus the delay, 1.2
    // pixels apart: 1 ms is 1200 / (48 + delay) pixels.
    struct {
        const char* shot;
        int delay;
    } periods[] = {{"start", 50}, {"plus", 60}, {"zero", 0}};
    for (auto p : periods) {
        double expected = 1200.0 / (48 + p.delay);
        EXPECT_NEAR(trace_period(at[p.shot]), expected, expected * 0.04) << p.shot;
    }
    // The status line: delay at x 72, rate at x 190, lock at x 360.
    EXPECT_NE(region(at["start"], 72, 185), region(at["plus"], 72, 185));
    EXPECT_NE(region(at["zero"], 190, 355), region(at["comma"], 190, 355));
    EXPECT_EQ(region(at["zero"], 190, 355), region(at["dot"], 190, 355));
    EXPECT_NE(region(at["dot"], 360, 450), region(at["unlocked"], 360, 450));
    // Esc ends the oscilloscope and is consumed: the Graph window stays
    // with the last frame.
    int trace = 0;
    for (int x = 31; x < 568; x++)
        for (int y = 0; y < 285; y++) trace += at["after"].at(x, y) == 11;
    EXPECT_GT(trace, 500);
}

}  // namespace

namespace {

// Dark text in the message window's panel at (300, 300).
int message_text(const rgb_image& s) {
    int text = 0;
    for (int y = 320; y < 335; y++)
        for (int x = 305; x < 420; x++) text += s.colour(x, y) == 0;
    return text;
}

TEST(NoDspScenario, SweepAndScopeEndWithTheMessage) {
    std::string dir = scratch_dir("tests-measure-scenario/no-dsp");
    ASSERT_EQ(run_script(dir, script("no_dsp.txt"), {"VELATONE_INPUT=none"}).status, 0)
        << read_file(dir + "/stderr.txt");
    for (const char* name : {"nodsp.png", "nodsp2.png"}) {
        rgb_image s;
        ASSERT_TRUE(read_png(dir + "/" + name, s)) << name;
        EXPECT_GT(message_text(s), 40) << "\"no DSP input !!\" in " << name;
    }
}

TEST(LowMemoryScenario, SweepRefusesWithTheMessage) {
    std::string dir = scratch_dir("tests-measure-scenario/low-memory");
    ASSERT_EQ(run_script(dir, script("low_memory.txt"), {"VELATONE_HEAP=60000", "VELATONE_PORTLOG=ports.log"})
                  .status,
              0)
        << read_file(dir + "/stderr.txt");
    EXPECT_EQ(read_file(dir + "/ports.log").find(" 22c 20"), std::string::npos) << "nothing is measured";
    rgb_image s;
    ASSERT_TRUE(read_png(dir + "/mem.png", s));
    EXPECT_GT(message_text(s), 40) << "\"te weinig geheugen !! \" in the message window";
}

}  // namespace
