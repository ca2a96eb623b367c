// Measured through the loopback against the response worked out from the
// definitions of the card path and the DUT (tests/support/response.h):
// every DUT kind on its slopes at two multipliers and two levels, a cable
// at every multiplier, and the log law's steps at their own F-numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drive.h"
#include "graph_reading.h"
#include "response.h"
#include "support.h"

namespace {

const char* const start = "wait 3500\n";

std::string keys(const std::string& names, int wait_ms = 200) {
    return "key " + names + "\nwait " + std::to_string(wait_ms) + "\n";
}

std::string repeat_key(const char* key, int n) {
    std::string s;
    for (; n > 0; n -= 9) {
        std::string group;
        for (int i = 0; i < std::min(n, 9); i++) group += std::string(i ? " " : "") + key;
        s += keys(group, 400);
    }
    return s;
}

// The generator's attenuation of the levels tested, in 0.75 dB steps:
// full, and 20.25 dB down.
std::vector<int> levels(bool both) { return both ? std::vector<int>{0, 27} : std::vector<int>{0}; }

struct pass_case {
    const char* name;
    const char* dut;
    const char* item;  // the MULTIPLIER hot key
    double factor;
    int block;
    int lo, hi;  // FREQ base values of the marks
    double tolerance;
    bool both_levels = true;
};

std::ostream& operator<<(std::ostream& o, const pass_case& c) { return o << c.name; }

// One MultiGraph pass at each level, saved as pass0.vel (and pass27.vel).
std::string pass_script(const pass_case& c) {
    int base = 440;
    std::string s = std::string(start) + keys(c.item);
    s += freq_keys(base, c.lo) + keys("F2", 700);
    s += freq_keys(base, c.hi) + keys("F3", 700);
    int atten = 0;
    for (int level : levels(c.both_levels)) {
        s += repeat_key("-", level - atten);
        atten = level;
        s += keys("Alt-S") + "key Alt-M\nwait 100\nkey Space\nwait 60000\n" + keys("F9", 500) +
             save_graph_keys("pass" + std::to_string(level));
    }
    return s + "key Alt-X\nwait 4000\n";
}

class Pass : public ::testing::TestWithParam<pass_case> {};

TEST_P(Pass, EveryStepWithinToleranceOfTheAnalyticCrest) {
    const pass_case& c = GetParam();
    std::string dir = scratch_dir(std::string("tests-measure-response/") + c.name);
    std::vector<std::string> env = {"VELATONE_INPUT=loopback"};
    if (*c.dut) env.push_back(std::string("VELATONE_DUT=") + c.dut);
    ASSERT_EQ(run_script(dir, pass_script(c), env).status, 0) << read_file(dir + "/stderr.txt");
    for (int level : levels(c.both_levels)) {
        SCOPED_TRACE(level);
        vel_file v;
        ASSERT_TRUE(read_vel(dir + "/pass" + std::to_string(level) + ".vel", v));
        int dir_sign = v.stop > v.start ? 1 : -1;
        ASSERT_EQ(v.steps, std::abs(v.stop - v.start) + 1);
        double worst = 0;
        int worst_fnum = 0, judged = 0;
        for (int i = 0; i < v.steps; i++) {
            int fnum = v.start + dir_sign * i;
            double hz = played_hz(fnum, c.factor);
            if (hz < 20 || hz > 24500) continue;
            double crest = crest_counts(c.dut, hz, level);
            if (crest > 127) continue;  // clipped by the ADC
            judged++;
            // Below the crest by as much as the chip's own sampling hides.
            double low = crest * std::cos(M_PI / chip_phases(fnum, c.block));
            double d = std::max(v.at(i) - (128 + crest), 128 + low - v.at(i));
            if (d > worst) worst = d, worst_fnum = fnum;
        }
        EXPECT_GT(judged, 100);
        EXPECT_LE(worst, c.tolerance)
            << "at F-number " << worst_fnum << " (" << played_hz(worst_fnum, c.factor) << " Hz): read "
            << v.at(std::abs(worst_fnum - v.start)) << ", crest "
            << 128 + crest_counts(c.dut, played_hz(worst_fnum, c.factor), level);
    }
}

// x4: F-numbers 66 to 1000 (200 Hz to 3 kHz); x32: 1 to 823 (24 Hz to 20 kHz).
#define DUT_CASES(name, dut)                                         \
    pass_case{name "_x4", dut, "3", 4, 4, 50, 760, 2.5}, pass_case { \
        name "_x32", dut, "6", 32, 7, 1, 625, 2.5                    \
    }
INSTANTIATE_TEST_SUITE_P(DutKinds, Pass,
                         ::testing::Values(DUT_CASES("lowpass", "lowpass:2000"),
                                           DUT_CASES("highpass", "highpass:300"),
                                           DUT_CASES("bandpass", "bandpass:1000:4"),
                                           DUT_CASES("notch", "notch:1000:2"),
                                           DUT_CASES("peak", "peak:1500:6:2"),
                                           DUT_CASES("chain", "highpass:100,lowpass:5000,peak:2000:-6:1"),
                                           DUT_CASES("gain", "gain:-6")),
                         [](const auto& info) { return std::string(info.param.name); });

// A cable at full level, F-numbers 1 to 1000 at every multiplier, judged
// from 20 Hz up to 24.5 kHz (past the pace of 20.8 kHz): the card path
// alone, at the default dwell.
#define CABLE_CASE(name, item, factor, block) \
    pass_case { name, "", item, factor, block, 1, 760, 1.5, false }
INSTANTIATE_TEST_SUITE_P(Cable, Pass,
                         ::testing::Values(CABLE_CASE("x0_5", "`", 0.5, 1), CABLE_CASE("x1", "1", 1, 2),
                                           CABLE_CASE("x2", "2", 2, 3), CABLE_CASE("x4", "3", 4, 4),
                                           CABLE_CASE("x8", "4", 8, 5), CABLE_CASE("x16", "5", 16, 6),
                                           CABLE_CASE("x32", "6", 32, 7)),
                         [](const auto& info) { return std::string(info.param.name); });

// F7 through the DUT, then "Cor" and passes at a level: flat at the
// reference's own level at 500 Hz (the reference frequency), that level
// scaled to the passes' level, wherever the reference's swing is at least
// 20 counts.
struct corrected_pass {
    const char* item;
    double factor;
    int lo, hi;
    double from_hz, to_hz;  // the part judged
};

struct correction_case {
    const char* name;
    const char* dut;
    int level;
    std::vector<corrected_pass> passes;
    double tolerance;
};

std::ostream& operator<<(std::ostream& o, const correction_case& c) { return o << c.name; }

class Corrected : public ::testing::TestWithParam<correction_case> {};

TEST_P(Corrected, PassIsFlatAtTheReferenceLevel) {
    const correction_case& c = GetParam();
    int base = 440;
    std::string script = std::string(start) + keys("F7", 30000) + keys("F8", 300) + repeat_key("-", c.level);
    for (size_t k = 0; k < c.passes.size(); k++) {
        const corrected_pass& p = c.passes[k];
        script += keys(p.item);
        script += freq_keys(base, p.lo) + keys("F2", 700);
        script += freq_keys(base, p.hi) + keys("F3", 700);
        script += keys("Alt-S") + "key Alt-M\nwait 100\nkey Space\nwait 60000\n" + keys("F9", 500) +
                  save_graph_keys("pass" + std::to_string(k));
    }
    script += "key Alt-X\nwait 4000\n";
    std::string dir = scratch_dir(std::string("tests-measure-response/cor-") + c.name);
    std::vector<std::string> env = {"VELATONE_INPUT=loopback"};
    if (*c.dut) env.push_back(std::string("VELATONE_DUT=") + c.dut);
    ASSERT_EQ(run_script(dir, script, env).status, 0) << read_file(dir + "/stderr.txt");
    double flat = 128 + crest_counts(c.dut, 500, c.level);
    for (size_t k = 0; k < c.passes.size(); k++) {
        SCOPED_TRACE(c.passes[k].item);
        vel_file v;
        ASSERT_TRUE(read_vel(dir + "/pass" + std::to_string(k) + ".vel", v));
        double worst = 0;
        int worst_fnum = 0, judged = 0;
        for (int i = 0; i < v.steps; i++) {
            int fnum = v.start + (v.stop > v.start ? i : -i);
            double hz = played_hz(fnum, c.passes[k].factor);
            double ref = crest_counts(c.dut, hz);  // the reference's swing
            if (hz < c.passes[k].from_hz || hz > c.passes[k].to_hz || ref < 20) continue;
            judged++;
            // Where the factor is large, the pass's own rounding scaled by it
            // and the reference's rounding are as much as the 8-bit input
            // tells, and the corrected value is rounded again.
            double factor = crest_counts(c.dut, 500) / ref;
            double slack = std::max(0.0, 0.5 * factor + 0.5 * (flat - 128) / ref + 0.5 - c.tolerance);
            double d = std::fabs(v.at(i) - flat) - slack;
            if (d > worst) worst = d, worst_fnum = fnum;
        }
        EXPECT_GT(judged, 100);
        EXPECT_LE(worst, c.tolerance)
            << "at F-number " << worst_fnum << " (" << played_hz(worst_fnum, c.passes[k].factor)
            << " Hz), flat at " << flat;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ThroughDuts, Corrected,
    ::testing::Values(
        // x4 from F-number 91 (276 Hz) to 511 (1550 Hz)
        correction_case{"highpass", "highpass:300", 0, {{"3", 4, 70, 390, 300, 1500}}, 3},
        correction_case{"bandpass", "bandpass:1000:4", 0, {{"3", 4, 70, 390, 300, 1500}}, 3},
        // x32 from F-number 1 (24 Hz) to 823 (20 kHz); x1 from 33 (25 Hz) to 1000 (759 Hz)
        correction_case{"cable", "", 27, {{"6", 32, 1, 625, 25, 20000}, {"1", 1, 25, 760, 25, 20000}}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Click, OnARealInputIsDroppedAndTheToneStands) {
    // A steady 2 kHz square of 60 counts at 8 kHz, one second long and
    // played in a loop, with one sample at full swing in its middle: each
    // pass of the x32 MultiGraph hears a click about once a second.
    std::vector<uint8_t> frames(8000);
    for (size_t i = 0; i < frames.size(); i++) frames[i] = i % 4 < 2 ? 188 : 68;
    frames[4000] = 255;
    std::string wav = write_wav("click.wav", frames, 8000);
    int base = 440;
    std::string script = std::string(start) + keys("6");
    script += freq_keys(base, 1) + keys("F2", 700);
    script += freq_keys(base, 760) + keys("F3", 700);
    script += "key Alt-M\nwait 100\nkey Space\nwait 60000\n" + keys("F9", 500) + save_graph_keys("pass") +
              "key Alt-X\nwait 4000\n";
    std::string dir = scratch_dir("tests-measure-response/click");
    ASSERT_EQ(run_script(dir, script, {"VELATONE_INPUT=wav:" + wav}).status, 0)
        << read_file(dir + "/stderr.txt");
    vel_file v;
    ASSERT_TRUE(read_vel(dir + "/pass.vel", v));
    ASSERT_EQ(v.steps, 1000);
    // The filter acts from step 12 on.
    for (int i = 12; i < v.steps; i++) ASSERT_EQ(v.at(i), 188) << "step " << i;
}

TEST(LogSweepScenario, SavedStepsAreTheirOwnFNumbersAndDrawn) {
    // "log" in the law choice, x4 from F-number 20 (60.7 Hz) to 998
    // (3028 Hz) through highpass:300, F10 stopped in its second pass.
    int base = 440;
    std::string script = std::string(start) + "click left 403 128\nwait 300\n" + keys("3");
    script += freq_keys(base, 15) + keys("F2", 700);
    script += freq_keys(base, 760) + keys("F3", 700);
    script += "key F10\nwait 5000\nkey Space\nwait 3000\n" + keys("F9", 500) + save_graph_keys("log") +
              "shot graph.png\nkey Alt-X\nwait 4000\n";
    std::string dir = scratch_dir("tests-measure-response/log");
    ASSERT_EQ(run_script(dir, script, {"VELATONE_INPUT=loopback", "VELATONE_DUT=highpass:300"}).status, 0)
        << read_file(dir + "/stderr.txt");
    vel_file v;
    ASSERT_TRUE(read_vel(dir + "/log.vel", v));
    ASSERT_LT(v.start, v.stop);
    std::set<int> played;
    for (double f = v.start; f < v.stop; f *= 1.05) played.insert((int)f - v.start);
    int stored = 0;
    for (int s = 0; s < v.steps; s++) {
        if (!played.count(s)) {
            ASSERT_EQ(v.at(s), 0) << "step " << s << " was not played";
            continue;
        }
        if (!v.at(s)) continue;  // not reached in the pass the sweep was stopped in
        stored++;
        double hz = played_hz(v.start + s, 4);
        EXPECT_NEAR(v.at(s), 128 + crest_counts("highpass:300", hz), 1.5) << "F-number " << v.start + s;
    }
    EXPECT_GT(stored, 30);
    // As exported: every row at the frequency it was measured at, and true there.
    std::string csv;
    ASSERT_EQ(run_command("'" BUILD_DIR "/veltool' csv '" + dir + "/log.vel'", csv), 0) << csv;
    int rows = 0;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) {
        int step, fnum, value;
        double hz;
        if (line.empty() || line[0] == '#' ||
            std::sscanf(line.c_str(), "%d,%d,%lf,%d", &step, &fnum, &hz, &value) != 4)
            continue;
        rows++;
        SCOPED_TRACE(line);
        EXPECT_TRUE(played.count(fnum - v.start)) << "a row at an F-number not played";
        EXPECT_NEAR(hz, played_hz(fnum, 4), 0.05);
        EXPECT_NEAR(value, 128 + crest_counts("highpass:300", played_hz(fnum, 4)), 1.5);
    }
    EXPECT_EQ(rows, stored);
    rgb_image shot;
    ASSERT_TRUE(read_png(dir + "/graph.png", shot));
    int ox, oy, curve = 0;
    ASSERT_TRUE(find_canvas(shot, ox, oy));
    for (int x = 31; x < 570; x++)
        for (int y = 11; y < 279; y++) curve += shot.colour(ox + x, oy + y) == 9;
    EXPECT_GT(curve, 300) << "the Graph window draws a log sweep";
}

}  // namespace
