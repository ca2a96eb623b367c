// The real program, headless, driven by scripts: what the user sees and
// hears from start-up to leaving.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "port_trace.h"
#include "support.h"

namespace {

const uint32_t BLACK_RGB = 0x000000, BLUE_RGB = 0x0000AA, GREEN_RGB = 0x00AA00, RED_RGB = 0xAA0000,
               YELLOW_RGB = 0xFFFF55, WHITE_RGB = 0xFFFFFF;

// The start-up tone: F-number 580 at block 2, frequency multiple 4.
const double START_HZ = 580 * 4.0 * 4 * 49716 / (1 << 20);

// Samples of machine time ms in a recording at the chip's rate.
size_t at_ms(const recording& r, double ms) { return (size_t)(ms * r.rate / 1000.0); }

int count_colour(const rgb_image& img, int x, int y, int w, int h, uint32_t rgb) {
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) n += img.packed(i, j) == rgb;
    return n;
}

bool same_area(const rgb_image& a, const rgb_image& b, int x, int y, int w, int h) {
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            if (a.packed(i, j) != b.packed(i, j)) return false;
    return true;
}

TEST(Scenario, StartsWithBannerThenMainWindow) {
    std::string dir = scratch_dir("tests/app/run_start");
    run_result r = run_script(dir,
                              "wait 1500\nshot banner.png\n"
                              "wait 2500\nmove 638 256\nwait 100\nshot main.png\n"
                              "key Ctrl-Break\nwait 300\nshot after_break.png\nwait 100\n");
    // Ctrl-Break did not end the program: the script ran out first.
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.stderr_text.find("velatone: input script ended"), std::string::npos) << r.stderr_text;

    rgb_image banner;
    ASSERT_TRUE(read_png(dir + "/banner.png", banner));
    ASSERT_EQ(banner.w, 640);
    ASSERT_EQ(banner.h, 400);
    // Text window columns 11..70, rows 5..18 in 8 x 16 cells, filled blue;
    // the name in yellow at screen column 32, row 10.
    EXPECT_EQ(
        count_colour(banner, 80, 64, 480, 224, BLUE_RGB) + count_colour(banner, 80, 64, 480, 224, YELLOW_RGB),
        480 * 224);
    EXPECT_GT(count_colour(banner, 248, 144, 13 * 8, 16, YELLOW_RGB), 100);
    EXPECT_EQ(count_colour(banner, 0, 0, 640, 64, BLACK_RGB), 640 * 64);
    EXPECT_EQ(count_colour(banner, 0, 288, 640, 112, BLACK_RGB), 640 * 112);

    rgb_image main;
    ASSERT_TRUE(read_png(dir + "/main.png", main));
    ASSERT_EQ(main.h, 480);
    // The title in white in the title bar; buttons in their colours at
    // their places in the client area (which starts at 5, 22).
    EXPECT_GT(count_colour(main, 200, 7, 240, 9, WHITE_RGB), 40);
    const struct {
        const char* what;
        int x, y, w, h;
        uint32_t rgb;
    } places[] = {
        {" ON", 25, 22, 28, 12, RED_RGB},
        {"OFF", 65, 22, 28, 12, GREEN_RGB},
        {"BURST GO", 285, 202, 68, 40, YELLOW_RGB},
        {"SWEEP start", 5, 122, 92, 15, BLUE_RGB},
        {"burstTIMEon ", 5, 202, 100, 12, YELLOW_RGB},
    };
    for (const auto& p : places) EXPECT_GT(count_colour(main, p.x, p.y, p.w, p.h, p.rgb), 8) << p.what;
    // Only the main window is shown: below it no window edge is lit.
    EXPECT_EQ(count_colour(main, 0, 260, 600, 220, WHITE_RGB), 0);

    rgb_image after;
    ASSERT_TRUE(read_png(dir + "/after_break.png", after));
    EXPECT_TRUE(same_area(main, after, 0, 0, 640, 480));
}

TEST(Scenario, HelpTextShownOnceAndEscLeavesMainAlone) {
    std::string dir = scratch_dir("tests/app/run_help");
    run_result r = run_script(dir,
                              "wait 3500\nmove 638 256\nwait 100\nshot before.png\n"
                              "key Esc\nwait 200\nshot esc.png\n"
                              "key F1\nwait 200\nshot help1.png\n"
                              "key Esc\nwait 200\nshot closed.png\n"
                              "key F1\nwait 200\nshot help2.png\n"
                              "click left 310 47\nwait 200\nmove 638 256\nwait 50\nshot closed2.png\n"
                              "key F1\nwait 200\nshot help3.png\nwait 100\n");
    EXPECT_EQ(r.status, 4);
    rgb_image before, esc, help1, closed, help2, closed2, help3;
    ASSERT_TRUE(read_png(dir + "/before.png", before));
    ASSERT_TRUE(read_png(dir + "/esc.png", esc));
    ASSERT_TRUE(read_png(dir + "/help1.png", help1));
    ASSERT_TRUE(read_png(dir + "/closed.png", closed));
    ASSERT_TRUE(read_png(dir + "/help2.png", help2));
    ASSERT_TRUE(read_png(dir + "/closed2.png", closed2));
    ASSERT_TRUE(read_png(dir + "/help3.png", help3));
    EXPECT_TRUE(same_area(before, esc, 0, 0, 640, 480));
    // The help window at (300, 20), 300 x 220, with its text.
    EXPECT_FALSE(same_area(before, help1, 300, 20, 301, 221));
    EXPECT_TRUE(same_area(before, closed, 0, 0, 640, 480));
    EXPECT_TRUE(same_area(help1, help2, 300, 20, 301, 221));
    // Its "-" button closes it as Esc does; the text still stands once.
    EXPECT_TRUE(same_area(before, closed2, 0, 0, 640, 480));
    EXPECT_TRUE(same_area(help1, help3, 300, 20, 301, 221));
}

TEST(Scenario, F6PrintsTheGraphWindow) {
    std::string dir = scratch_dir("tests/app/run_print");
    run_result r = run_script(dir, "wait 3500\nkey F6\nwait 500\nkey Alt-X\nwait 3500\n",
                              {"VELATONE_PRINTER=file:graph.prn"});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_EQ(read_file(dir + "/graph.prn").substr(0, 14), "%!PS-Adobe-3.0");
}

TEST(Scenario, ToneOnPitchLevelStepsAndSilentExit) {
    std::string dir = scratch_dir("tests/app/run_tone");
    run_result r = run_script(dir,
                              "wait 3500\nkey Enter\n"        // 3500 on
                              "wait 1000\nkey 3\n"            // 4500 four times higher
                              "wait 1000\nkey - - - -\n"      // 5500 3 dB down
                              "wait 1000\nkey + +\n"          // 6500 1.5 dB up
                              "wait 1000\nkey Enter\n"        // 7500 off
                              "wait 1000\nkey Enter\n"        // 8500 on again
                              "wait 1000\nkey Alt-X\n"        // 9500 leave while sounding
                              "wait 2900\nshot banner.png\n"  // still in the banner
                              "wait 600\n",
                              {"VELATONE_RECORD=tone.wav", "VELATONE_PORTLOG=ports.log"});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    recording rec;
    ASSERT_TRUE(read_wav(dir + "/tone.wav", rec));
    ASSERT_EQ(rec.rate, 49716);
    ASSERT_GT(rec.samples.size(), at_ms(rec, 9900));

    auto seg_freq = [&](double a) { return tone_frequency(rec, at_ms(rec, a + 100), at_ms(rec, a + 900)); };
    auto seg_level = [&](double a) { return rms_db(rec, at_ms(rec, a + 100), at_ms(rec, a + 900)); };
    EXPECT_NEAR(seg_level(2400), -200, 100) << "silent before Enter";
    EXPECT_NEAR(seg_freq(3500), START_HZ, 0.2);
    EXPECT_NEAR(seg_freq(4500), 4 * START_HZ, 0.8);
    double full = seg_level(4500);
    EXPECT_GT(full, -20.0);
    EXPECT_NEAR(seg_level(5500) - full, -3.0, 0.25);
    EXPECT_NEAR(seg_level(6500) - full, -1.5, 0.25);
    EXPECT_LT(seg_level(7500), full - 60.0);
    EXPECT_NEAR(seg_freq(8500), 4 * START_HZ, 0.8);
    EXPECT_NEAR(seg_level(8500) - full, -1.5, 0.25);
    EXPECT_LT(rms_db(rec, at_ms(rec, 9550), rec.samples.size()), full - 60.0) << "silent after Alt-X";

    // Leaving resets the chip: every channel's last key-on register write is 0.
    std::vector<traced_access> log;
    ASSERT_TRUE(read_port_log(dir + "/ports.log", log));
    ASSERT_FALSE(log.empty());
    int last_b[9];
    for (int& v : last_b) v = -1;
    for (const auto& [reg, value] : fm_register_writes(log))
        if (reg >= 0xB0 && reg <= 0xB8) last_b[reg - 0xB0] = value;
    for (int c = 0; c < 9; c++) EXPECT_EQ(last_b[c], 0) << c;

    rgb_image banner;
    ASSERT_TRUE(read_png(dir + "/banner.png", banner));
    EXPECT_EQ(banner.h, 400);
    EXPECT_GT(count_colour(banner, 248, 144, 13 * 8, 16, YELLOW_RGB), 100);
}

// On and off stretches of the recording, in ms, from 1 ms blocks.
std::vector<std::pair<double, double>> sounding(const recording& r, double from_ms, double to_ms) {
    std::vector<std::pair<double, double>> spans;
    bool on = false;
    double start = 0;
    for (double t = from_ms; t < to_ms; t += 1.0) {
        bool now = rms_db(r, at_ms(r, t), at_ms(r, t + 1)) > -50.0;
        if (now && !on) start = t;
        if (!now && on) spans.push_back({start, t});
        on = now;
    }
    if (on) spans.push_back({start, to_ms});
    return spans;
}

TEST(Scenario, BurstKeysTheToneUntilAKey) {
    std::string dir = scratch_dir("tests/app/run_burst");
    // Client area at (5, 22); the choices' items follow their 100-pixel labels.
    run_result r = run_script(dir,
                              "wait 3500\nclick left 180 207\n"  // on "100"
                              "wait 200\nclick left 210 232\n"   // off "200"
                              "wait 200\nclick left 315 222\n"   // BURST GO
                              "wait 1000\nshot during.png\n"
                              "wait 1000\nkey Enter\n"  // 5900
                              "wait 1500\nshot after.png\nwait 100\n",
                              {"VELATONE_RECORD=burst.wav"});
    EXPECT_EQ(r.status, 4);
    recording rec;
    ASSERT_TRUE(read_wav(dir + "/burst.wav", rec));
    std::vector<std::pair<double, double>> on = sounding(rec, 3500, 6300);
    ASSERT_GE(on.size(), 7u);
    // The Enter that stopped the bursts then switched the tone on for good.
    on.pop_back();
    EXPECT_GT(rms_db(rec, at_ms(rec, 6300), at_ms(rec, 7400)), -30.0);
    EXPECT_NEAR(tone_frequency(rec, at_ms(rec, 6300), at_ms(rec, 7400)), START_HZ, 0.2);
    for (size_t i = 0; i < on.size(); i++) {
        EXPECT_NEAR(on[i].second - on[i].first, 100.0, 3.0) << "burst " << i;
        if (i > 0) {
            EXPECT_NEAR(on[i].first - on[i - 1].second, 200.0, 3.0) << "pause before " << i;
        }
    }
    // The key is noticed after the off phase of the cycle it fell into.
    EXPECT_LT(on.back().first, 5900.0);
    EXPECT_GT(on.back().first, 5900.0 - 300.0);

    // The digits of the frequency window: yellow while bursting; after the
    // burst left them green, the Enter made them red.
    const uint32_t LIGHT_RED_RGB = 0xFF5555;
    rgb_image during, after;
    ASSERT_TRUE(read_png(dir + "/during.png", during));
    ASSERT_TRUE(read_png(dir + "/after.png", after));
    EXPECT_GT(count_colour(during, 0, 370, 350, 105, YELLOW_RGB), 500);
    EXPECT_EQ(count_colour(during, 0, 370, 350, 105, LIGHT_RED_RGB), 0);
    EXPECT_GT(count_colour(after, 0, 370, 350, 105, LIGHT_RED_RGB), 500);
    EXPECT_EQ(count_colour(after, 0, 370, 350, 105, YELLOW_RGB), 0);
}

}  // namespace
