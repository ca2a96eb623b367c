// What a measurement is worth, through the loopback: the frequency shown
// against the one recorded, corrected readings at another level, low tones,
// a full-range pass and the corners of filters read off saved graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "graph_reading.h"
#include "support.h"

namespace {

const char* const start = "wait 3500\n";

std::string keys(const std::string& names, int wait_ms = 200) {
    return "key " + names + "\nwait " + std::to_string(wait_ms) + "\n";
}

// Over [from_ms, to_ms) of a recording.
double recorded_hz(const recording& r, double from_ms, double to_ms) {
    return tone_frequency(r, (size_t)(from_ms * r.rate / 1000), (size_t)(to_ms * r.rate / 1000));
}

TEST(ShownFrequency, IsTheFrequencyPlayedAtEveryMultiplier) {
    // The tone on, then F-number 261 (base 198.0: 32 times it still fits the
    // window's digits, and "%.1f" rounds by less than 0.002 % at every
    // multiplier) at each multiplier for a second: shot and recording.
    const char* items[] = {"`", "1", "2", "3", "4", "5", "6"};
    int base = 440;
    std::string script = std::string(start) + keys("Enter", 1000) + "shot m0.png\n" + freq_keys(base, 198);
    script += "wait 1000\n";
    for (int i = 0; i < 7; i++) script += keys(items[i], 1000) + "shot m" + std::to_string(i + 1) + ".png\n";
    script += "key Alt-X\nwait 4000\n";
    std::string dir = scratch_dir("tests-measure-scenario/shown-frequency");
    ASSERT_EQ(run_script(dir, script, {"VELATONE_RECORD=tone.wav"}).status, 0)
        << read_file(dir + "/stderr.txt");
    recording rec;
    ASSERT_TRUE(read_wav(dir + "/tone.wav", rec));
    ASSERT_EQ(rec.rate, 49716);
    // The digits, light red while the tone is on, in the frequency window.
    auto shown = [&](int k) {
        rgb_image s;
        EXPECT_TRUE(read_png(dir + "/m" + std::to_string(k) + ".png", s));
        return read_digits(s, 0, 372, 349, 474, 12, 2);
    };
    EXPECT_EQ(shown(0), "440.0");
    double played = recorded_hz(rec, 3700, 4400);
    EXPECT_NEAR(played, 440.0, 0.01) << "the start-up tone";
    const double factors[] = {0.5, 1, 2, 4, 8, 16, 32};
    // Where the first multiplier starts: the script's waits up to there.
    double t0 = 0;
    for (size_t at = script.find("wait "); at != std::string::npos && at < script.find("key `");
         at = script.find("wait ", at + 1))
        t0 += std::stod(script.substr(at + 5));
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(items[i]);
        std::string text = shown(i + 1);
        ASSERT_FALSE(text.empty());
        double hz = recorded_hz(rec, t0 + 200 + 1000.0 * i, t0 + 900 + 1000.0 * i);
        EXPECT_NEAR(std::stod(text), hz, hz * 1e-4) << text;
        EXPECT_NEAR(hz, played_hz(261, factors[i]), hz * 1e-5);
    }
}

// Runs a script in a fresh directory, through the DUT if one is named, and
// reads the pass it saved; dir keeps the directory for its shots.
void run_pass(const char* name, const std::string& script, const char* dut, vel_file& v, std::string& dir) {
    dir = scratch_dir(std::string("tests-measure-scenario/") + name);
    std::vector<std::string> env;
    if (*dut) env.push_back(std::string("VELATONE_DUT=") + dut);
    ASSERT_EQ(run_script(dir, script, env).status, 0) << read_file(dir + "/stderr.txt");
    ASSERT_TRUE(read_vel(dir + "/pass.vel", v)) << read_file(dir + "/stderr.txt");
}

// A MultiGraph pass at the multiplier item key from base frequency lo to
// hi (FREQ key values), saved as pass.vel; before it, the extra keys.
std::string pass_script(const char* item, int lo, int hi, const std::string& before, int pass_ms) {
    int base = 440;
    std::string s = std::string(start) + keys(item) + before + freq_keys(base, lo) + keys("F2", 700);
    s += freq_keys(base, hi) + keys("F3", 700) + "key Alt-M\nwait 100\nkey Space\nwait " +
         std::to_string(pass_ms) + "\n" + keys("F9", 500) + save_graph_keys("pass") +
         "shot graph.png\nkey Alt-X\nwait 4000\n";
    return s;
}

struct spread {
    double within = 0;  // share of steps within the tolerance
    int worst = 0;      // largest deviation in counts
};

spread deviations(const vel_file& v, int first, int last, const std::function<double(int)>& expected,
                  int tol) {
    spread r;
    int n = 0, in = 0;
    for (int i = first; i <= last && i < v.steps; i++) {
        int d = (int)std::lround(std::fabs(v.at(i) - expected(i)));
        in += d <= tol;
        r.worst = std::max(r.worst, d);
        n++;
    }
    r.within = n ? (double)in / n : 0;
    return r;
}

// The pass's level at its start (317 Hz), as the median of its first five
// steps: the first one follows the key-on, whose envelope timing is the
// chip's business, not the measurement's.
double value_near_start(const vel_file& v) {
    std::vector<int> first;
    for (int i = 0; i < 5; i++) first.push_back(v.at(i));
    std::sort(first.begin(), first.end());
    return first[2];
}

TEST(Correction, HoldsTwentyDecibelsBelowTheReference) {
    // Reference at full level through a cable, then 27 level steps down
    // (20.25 dB) with "Cor": F-numbers 13 (315.6 Hz) to 823 (19.98 kHz) at x32.
    std::string before = keys("F7", 20000) + keys("- - - - - - - - -", 400) + keys("- - - - - - - - -", 400) +
                         keys("- - - - - - - - -", 400) + keys("F8", 300);
    vel_file v;
    std::string dir;
    ASSERT_NO_FATAL_FAILURE(run_pass("cor-level", pass_script("6", 10, 625, before, 30000), "", v, dir));
    ASSERT_EQ(v.start, 13);
    ASSERT_EQ(v.stop, 823);
    ASSERT_EQ(v.steps, 811);
    double flat = value_near_start(v);
    EXPECT_NEAR(flat, 128 + 110 * std::pow(10, -20.25 / 20), 2) << "the 317 Hz value";
    spread s = deviations(
        v, 0, 810, [&](int) { return flat; }, 2);
    EXPECT_GE(s.within, 0.90);
    EXPECT_LE(s.worst, 8);
}

TEST(Correction, TakesTheCardPathOutOfAFilter) {
    // Reference and pass at full level through lowpass:2000: the corrected
    // pass is flat up to 4.3 kHz (F-number 177) within the 8-bit rounding
    // that the factor multiplies.
    std::string before = keys("F7", 20000) + keys("F8", 300);
    vel_file v;
    std::string dir;
    ASSERT_NO_FATAL_FAILURE(
        run_pass("cor-lowpass", pass_script("6", 10, 625, before, 30000), "lowpass:2000", v, dir));
    ASSERT_EQ(v.start, 13);
    double flat = value_near_start(v);
    spread s = deviations(
        v, 0, 177 - 13, [&](int) { return flat; }, 5);
    EXPECT_GE(s.within, 0.95);
    EXPECT_LE(s.worst, 8);
}

// The loopback's sections run at the chip's rate, designed by the bilinear
// transform with prewarping: each one's magnitude at f is its analogue
// prototype's at this ratio to the corner.
double ratio(double f, double fc) { return std::tan(M_PI * f / 49716) / std::tan(M_PI * fc / 49716); }

// The card's own path: a first-order high-pass at 20 Hz and a second-order
// Butterworth low-pass at 11 kHz.
double card_gain(double f) {
    double x = ratio(f, 20), y = ratio(f, 11000);
    return x / std::sqrt(1 + x * x) / std::sqrt(1 + y * y * y * y);
}

TEST(LowTones, CableReadsTheCardsResponseFromThirteenHertz) {
    // x0.5 from F-number 35 (13.3 Hz) to 790 (299.7 Hz). Started lower, the
    // outlier filter (from step 12 on) would hold back the steep rise below
    // 16 Hz, more than 1.1 counts a step.
    vel_file v;
    std::string dir;
    ASSERT_NO_FATAL_FAILURE(run_pass("low-tones", pass_script("`", 27, 600, "", 60000), "", v, dir));
    ASSERT_EQ(v.start, 35);
    ASSERT_EQ(v.stop, 790);
    ASSERT_EQ(v.steps, 756);
    int last = v.steps - 1;
    double top = v.at(last) - 128, top_gain = card_gain(played_hz(790, 0.5));
    int worst = 0, worst_at = 0;
    for (int i = 0; i <= last; i++) {
        int fnum = 35 + i;
        EXPECT_GE(v.at(i), 128) << "F-number " << fnum << " reads below silence";
        double f = played_hz(fnum, 0.5);
        if (f < 13) continue;
        double expected = 128 + top * card_gain(f) / top_gain;
        int d = (int)std::lround(std::fabs(v.at(i) - expected));
        if (d > worst) worst = d, worst_at = fnum;
    }
    EXPECT_LE(worst, 1) << "at F-number " << worst_at << " (" << played_hz(worst_at, 0.5) << " Hz)";
}

TEST(FullRange, ThousandStepsSavedAndDrawnAcrossTheWindow) {
    // x32 from F-number 1 to 1000.
    vel_file v;
    std::string dir;
    ASSERT_NO_FATAL_FAILURE(run_pass("full-range", pass_script("6", 1, 760, "", 30000), "", v, dir));
    ASSERT_EQ(v.start, 1);
    ASSERT_EQ(v.stop, 1000);
    EXPECT_EQ(v.steps, 1000);
    EXPECT_NE(v.at(999), 0) << "the last step is measured";
    rgb_image s;
    ASSERT_TRUE(read_png(dir + "/graph.png", s));
    int ox, oy;
    ASSERT_TRUE(find_canvas(s, ox, oy));
    int first = -1, last = -1;
    for (int x = 23; x < 600; x++)
        for (int y = 11; y < 279; y++)
            if (s.colour(ox + x, oy + y) == 9) {
                if (first < 0) first = x;
                last = x;
            }
    EXPECT_LE(first, 31);
    EXPECT_GE(last, 569);
}

// The corner frequency that fits a whole filter slope best: the swings
// above silence against gain x card path x the filter's magnitude, with
// the gain fitted too.
double fitted_corner(const vel_file& v, double factor, double lo, double hi,
                     const std::function<double(double, double)>& filter, double from_hz, double to_hz) {
    double best = 0, best_err = 1e300;
    for (double fc = lo; fc <= hi; fc += 0.05) {
        double sxy = 0, sxx = 0;
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < v.steps; i++) {
            double f = played_hz(v.start + (v.stop > v.start ? i : -i), factor);
            if (f < from_hz || f > to_hz) continue;
            double model = card_gain(f) * filter(f, fc), y = v.at(i) - 128;
            pts.push_back({model, y});
            sxy += model * y;
            sxx += model * model;
        }
        double a = sxy / sxx, err = 0;
        for (auto& [m, y] : pts) err += (y - a * m) * (y - a * m);
        if (err < best_err) best_err = err, best = fc;
    }
    return best;
}

TEST(FilterCorner, LowPassAndHighPassReadOffTheSavedGraph) {
    auto lowpass = [](double f, double fc) { return 1 / std::sqrt(1 + std::pow(ratio(f, fc), 4)); };
    auto highpass = [](double f, double fc) { return 1 / std::sqrt(1 + std::pow(ratio(f, fc), -4)); };
    {
        // x4 from F-number 131 to 1000 (397.5 Hz to 3034 Hz), uncorrected.
        vel_file v;
        std::string dir;
        std::string script = pass_script("3", 100, 760, "", 30000);
        ASSERT_NO_FATAL_FAILURE(run_pass("corner-lowpass", script, "lowpass:2000", v, dir));
        ASSERT_EQ(v.steps, 870);
        double fc = fitted_corner(v, 4, 1800, 2200, lowpass, 500, 3100);
        EXPECT_NEAR(fc, 2000, 2000 * 0.002);
    }
    {
        // x1 from F-number 79 to 1000 (59.9 Hz to 758.6 Hz).
        vel_file v;
        std::string dir;
        std::string script = pass_script("1", 60, 760, "", 15000);
        ASSERT_NO_FATAL_FAILURE(run_pass("corner-highpass", script, "highpass:300", v, dir));
        ASSERT_EQ(v.steps, 922);
        double fc = fitted_corner(v, 1, 250, 350, highpass, 100, 760);
        EXPECT_NEAR(fc, 300, 300 * 0.01);
    }
}

}  // namespace

namespace {

// The GraCor choice's items in a shot of the main window.
std::vector<int> gracor_items(const rgb_image& s) {
    std::vector<int> px;
    for (int y = 168; y < 190; y++)
        for (int x = 355; x < 425; x++) px.push_back(s.colour(x, y));
    return px;
}

TEST(GraCorChoice, ShowsWhetherTheCorrectionIsApplied) {
    // F1, then F8 twice with the help window in front, then once more.
    std::string script = std::string(start) + "shot nor.png\n" + keys("F1", 500) + keys("F8", 500) +
                         keys("F8", 500) + "shot twice.png\n" + keys("Esc", 300) + "shot closed.png\n" +
                         keys("F8", 500) + "shot cor.png\nkey Alt-X\nwait 4000\n";
    std::string dir = scratch_dir("tests-measure-scenario/gracor");
    ASSERT_EQ(run_script(dir, script).status, 0) << read_file(dir + "/stderr.txt");
    rgb_image nor, twice, closed, cor;
    ASSERT_TRUE(read_png(dir + "/nor.png", nor));
    ASSERT_TRUE(read_png(dir + "/twice.png", twice));
    ASSERT_TRUE(read_png(dir + "/closed.png", closed));
    ASSERT_TRUE(read_png(dir + "/cor.png", cor));
    EXPECT_EQ(gracor_items(twice), gracor_items(nor)) << "off again: \"Nor\" in view";
    EXPECT_EQ(gracor_items(closed), gracor_items(nor));
    EXPECT_NE(gracor_items(cor), gracor_items(nor)) << "on: \"Cor\"";
}

}  // namespace
