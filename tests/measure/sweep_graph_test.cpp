#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <conio.h>
#include <dos.h>

#include "app/front_panel.h"
#include "app/generator.h"
#include "fm/fm.h"
#include "measure/dsp.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "drive.h"
#include "response.h"
#include "offscreen.h"
#include "pc/machine.h"
#include "port_trace.h"
#include "xview/xview.h"

namespace {

void reset_filter(int16_t fill) {
    for (int16_t& v : peak_ring) v = fill;
    peak_pos = 0;
}

// Measures one step without drawing: the live plot is past its right edge.
int quiet_step(int number) {
    plot_x = 1000;
    return measure_step(number);
}

class MeasureStep : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boot_offscreen({.input = "silence"}, error)) << error;
        cor_on = 0;
        mult_factor = 1.0f;
        step_count = 1;
        dsp_dead = 0;
        reset_filter(128);
    }
    void TearDown() override {
        trace_ports(false);
        cor_reset();
        cor_on = 0;
        mult_factor = 1.0f;
    }
};

TEST_F(MeasureStep, SilenceReadsMidscale) { EXPECT_EQ(quiet_step(580), 128); }

TEST_F(MeasureStep, RunSpansTheTonesPeriodsWithinItsBound) {
    // A silent input: only the tone's periods set the length; a run lasts
    // no longer than those or 100 ms.
    struct {
        int number;
        float factor;
    } cases[] = {{131, 1}, {660, 1}, {100, 32}, {73, 1}, {1, 32}, {26, 0.5f}, {1000, 32}};
    for (auto c : cases) {
        mult_factor = c.factor;
        quiet_step(c.number);  // the tone's own step first: no settling, no second reading
        trace_ports(true);
        quiet_step(c.number);
        std::vector<uint64_t> at;
        for (const traced_access& a : port_trace)
            if (a.write && a.port == 0x22C && a.value == 0x20) at.push_back(a.us);
        trace_ports(false);
        ASSERT_GE(at.size(), 32u) << c.number << " x" << c.factor;
        double span_us = at.back() - at.front() + 48;
        double period_us = 1e6 / (c.number / 1.3113636 * c.factor);
        EXPECT_GE(span_us, 1.1 * period_us) << c.number << " x" << c.factor;
        EXPECT_LE(span_us, std::max(1.1 * period_us + 2000, 100000.0)) << c.number << " x" << c.factor;
    }
}

TEST_F(MeasureStep, SuspectStepIsMeasuredAgainAndAConfirmedReadingStands) {
    // A steady silent input against ring averages around it: from step 12
    // on, a value more than 5 above or 3 below the average is read again;
    // the second reading confirms it, so it stands, and the ring takes it.
    struct {
        int step, others;
        bool again;
    } cases[] = {
        {12, 122, true},  {12, 123, false},  // average 123.5 with 128 in the ring
        {12, 133, true},  {12, 132, false},  // 128 is 3.6 below 131.6
        {11, 100, false},                    // not yet filtering
        {999, 100, true},
    };
    quiet_step(577);
    trace_ports(true);
    quiet_step(577);
    int one = dsp_commands(0x20);
    trace_ports(false);
    for (auto c : cases) {
        reset_filter((int16_t)c.others);
        peak_ring[0] = 128;
        peak_pos = 1;
        step_count = (int16_t)c.step;
        trace_ports(true);
        EXPECT_EQ(quiet_step(577), 128) << c.step << " " << c.others;
        EXPECT_EQ(dsp_commands(0x20), c.again ? 2 * one : one) << c.step << " " << c.others;
        trace_ports(false);
        EXPECT_EQ(peak_ring[1], 128) << "the ring keeps the value that stood";
    }
}

TEST_F(MeasureStep, LivePlotAdvancesTheRingOnlyWhileDrawn) {
    xv_show(sgraf_win);
    reset_filter(128);
    plot_x = 435;
    measure_step(577);
    EXPECT_EQ(peak_pos, 1);
    peak_pos = 9;
    plot_x = 200;
    measure_step(577);
    EXPECT_EQ(peak_pos, 0);
    plot_x = 435.5f;
    measure_step(577);
    EXPECT_EQ(peak_pos, 0);
}

// A constant input level, so that a step reads exactly that value.
class LevelStep : public ::testing::Test {
protected:
    void level(int value) {
        std::string error;
        std::string name = "dc" + std::to_string(value) + ".wav";
        std::string wav = write_wav(name.c_str(), std::vector<uint8_t>(44100, (uint8_t)value), 44100);
        ASSERT_TRUE(boot_offscreen({.input = "wav:" + wav}, error)) << error;
        dsp_dead = 0;  // a dead input earlier in this process would skip the sampling
        reset_filter((int16_t)value);
        step_count = 1;
        mult_factor = 1.0f;
    }
    void TearDown() override {
        for (float& c : cor_table) c = 1.0f;
        cor_on = 0;
        mult_factor = 1.0f;
    }
};

TEST_F(LevelStep, CorrectionScalesTheSwingAboveSilenceAndClamps) {
    struct {
        int input;
        float factor;
        int result;
    } cases[] = {
        {200, 1.0f, 200}, {200, 0.5f, 164},
        {200, 0.0f, 128}, {200, 2.0f, 255},  // 272 is held at full scale, not wrapped to 16
        {60, 0.5f, 94},                      // a swing below silence scales too
        {60, 2.0f, 1},                       // -8 is held at 1: 0 means no reading
        {128, 3.0f, 128},                    // silence stays silence
    };
    for (auto c : cases) {
        level(c.input);
        for (float& f : cor_table) f = c.factor;
        cor_on = 0;
        EXPECT_EQ(quiet_step(580), c.input);
        cor_on = 1;
        EXPECT_EQ(quiet_step(580), c.result) << c.input << " x" << c.factor;
    }
}

TEST_F(LevelStep, CorrectionIsInterpolatedAtTheFrequencyPlayed) {
    // cor_table[i] is the factor of F-number i + 1 at x32; a step between
    // entries takes the line between them, rounded; past the table's end
    // its last entry.
    level(200);
    cor_on = 1;
    cor_reset();
    for (int i = 0; i < 1000; i++) cor_table[i] = 1.0f + i / 2000.0f;
    struct {
        int number;
        float factor;
        int result;
    } cases[] = {
        {660, 2, 201},    // position 40.25: 128 + 72 x 1.020125 = 201.45
        {660, 4, 203},    // position 81.5: 128 + 72 x 1.04075 = 202.93
        {500, 32, 218},   // position 499: 128 + 72 x 1.2495 = 217.96
        {1000, 32, 236},  // position 999, the last entry: 128 + 72 x 1.4995
    };
    for (auto c : cases) {
        mult_factor = c.factor;
        EXPECT_EQ(quiet_step(c.number), c.result) << c.number << " x" << c.factor;
    }
    for (float& f : cor_table) f = 1.0f;
    cor_table[40] = 1.2f;
    cor_table[41] = 1.21f;
    mult_factor = 2;
    EXPECT_EQ(quiet_step(660), 215) << "128 + 72 x 1.2025 = 214.58, rounded";
}

// The factor of step i scales its swing above silence to the reference's;
// a step at or below silence is left uncorrected.
void expect_factor(int i, double ref_swing, int e) {
    if (e > 128) {
        ASSERT_NEAR(cor_table[i], ref_swing / (e - 128), 1e-5) << "step " << i;
    } else {
        ASSERT_EQ(cor_table[i], 1.0f) << "step " << i << " read " << e;
    }
}

// The reference's swing at ref_freq: between the steps whose F-numbers at
// x32 enclose it (step i is F-number i + 1), within the steps measured.
double ref_swing_at(float freq, int slot) {
    double x = std::clamp(freq * 1.3113636 / 32 - 1, 0.0, 997.0);
    int i = std::min((int)x, 996);
    double a = graph_buf[i * 7 + slot] - 128, b = graph_buf[(i + 1) * 7 + slot] - 128;
    return a + (b - a) * (x - i);
}

class RefSweep : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boot_offscreen({.input = "loopback"}, error)) << error;
        sweep_delay = 0;
        multi_count = 0;
        mult_factor = 0.5f;
        mult_item = 1;
    }
    void TearDown() override {
        cor_reset();
        cor_on = 0;
        mult_factor = 1.0f;
        mult_item = 2;
    }
};

TEST_F(RefSweep, TableScalesEveryStepToTheReferenceFrequency) {
    sweep_start = 600;
    sweep_stop = 700;
    gracor_choice->sel = 2;
    gracor_changed(gracor_choice);
    freq_number = 580;
    ref_freq = 500.0f;
    trace_ports(true);
    ref_cor_sweep();
    // The reference measures its low end at block 1, then its steps at
    // block 7: the blocks in force at the conversions.
    std::vector<int> blocks;
    int reg = -1, block = -1;
    for (const traced_access& a : port_trace) {
        if (!a.write) continue;
        if (a.port == 0x388) reg = a.value;
        if (a.port == 0x389 && reg == 0xB0) block = (a.value >> 2) & 7;
        if (a.port == 0x22C && a.value == 0x20 && (blocks.empty() || blocks.back() != block))
            blocks.push_back(block);
    }
    trace_ports(false);
    EXPECT_EQ(blocks, (std::vector<int>{1, 7}));

    EXPECT_EQ(sweep_start, 1);
    EXPECT_EQ(sweep_stop, 999);
    EXPECT_EQ(gracor_choice->sel, 1);
    EXPECT_EQ(cor_on, 0);
    EXPECT_EQ(mult_free, 1);
    double ref = ref_swing_at(500.0f, 0);
    EXPECT_GT(ref, 100) << "the card passes 500 Hz";
    for (int i = 0; i <= 997; i++) expect_factor(i, ref, graph_buf[i * 7]);
    EXPECT_EQ(cor_table[998], cor_table[997]) << "above F-number 998, its factor";
    EXPECT_EQ(cor_table[999], cor_table[997]);
    // The chip is back at the generator's frequency, block and key state.
    EXPECT_EQ(fm_shadow.fnum_low[0] | (fm_shadow.key_block[0] & 3) << 8, 580);
    EXPECT_EQ((fm_shadow.key_block[0] >> 2) & 7, mult_item);
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0);
}

TEST_F(RefSweep, SlotAndReferenceStayInTheBuffer) {
    // After seven MultiGraph curves the reference goes into graph 0 whole
    // (there is no slot 7); a reference frequency past the table takes the
    // last measured step.
    struct {
        int16_t count;
        int slot;
        float freq;
    } cases[] = {
        {7, 0, 500.0f}, {3, 3, 500.0f}, {0, 0, 24000.0f}, {0, 0, 30000.0f}, {7, 0, 30000.0f},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.count);
        SCOPED_TRACE(c.freq);
        multi_count = c.count;
        ref_freq = c.freq;
        std::fill(std::begin(graph_buf), std::end(graph_buf), 77);  // steps 998 and 999 stay so
        ref_cor_sweep();
        EXPECT_EQ(multi_count, c.count) << "the reference does not count up";
        EXPECT_GT(graph_buf[20 * 7 + c.slot], 128) << "step 20 measured in the slot";
        EXPECT_EQ(graph_buf[998 * 7 + c.slot], 77) << "F-number 999 is not measured";
        for (int g = 0; g < 7; g++) {
            if (g == c.slot) continue;
            ASSERT_EQ(graph_buf[20 * 7 + g], 77) << "graph " << g << " is left alone";
        }
        double ref = ref_swing_at(c.freq, c.slot);
        for (int i = 0; i <= 997; i++) expect_factor(i, ref, graph_buf[i * 7 + c.slot]);
    }
    ref_freq = 500.0f;
    multi_count = 0;
}

TEST(RefSweepInput, StepsBelowSilenceAreLeftUncorrected) {
    std::string error;
    std::string wav = write_wav("zero.wav", std::vector<uint8_t>(44100, 0), 44100);
    ASSERT_TRUE(boot_offscreen({.input = "wav:" + wav}, error)) << error;
    sweep_delay = 0;
    multi_count = 0;
    std::fill(std::begin(graph_buf), std::end(graph_buf), 0);
    ref_cor_sweep();
    for (int i = 0; i <= 997; i++) {
        ASSERT_EQ(graph_buf[i * 7], 1) << "step " << i << ": the lowest reading, 0 being no reading";
        ASSERT_EQ(cor_table[i], 1.0f) << "no swing to scale at step " << i;
    }
    cor_reset();
}

TEST(NoDsp, MeasuredSweepsEndByThemselves) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none"}, error)) << error;
    sweep_delay = 0;
    sweep_start = 577;
    sweep_stop = 600;
    sweep_graf();
    EXPECT_EQ(mult_free, 1);
    EXPECT_LE(step_count, 2);
    EXPECT_FALSE(kbhit()) << "nothing is left for the event loop";
    sweep_start = 577;
    sweep_stop = 600;
    multi_count = 0;
    multi_graph();
    EXPECT_EQ(multi_count, 1);
    for (float& c : cor_table) c = 3.0f;
    ref_cor_sweep();
    EXPECT_EQ(cor_table[500], 3.0f) << "a dead input leaves the old table";
    for (float& c : cor_table) c = 1.0f;
}

}  // namespace

namespace {

class MultiGraph : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boot_offscreen({.input = "silence"}, error)) << error;
        sweep_delay = 0;
        sweep_log = 0;
    }
    // One pass with a key waiting; the key is left for the event loop.
    void one_pass() {
        push_keys({0x3920});
        multi_graph();
        ASSERT_TRUE(kbhit());
        getch();
    }
};

TEST_F(MultiGraph, EachPassFillsTheNextSlotAndWrapsAfterSeven) {
    multi_count = 0;
    for (int pass = 0; pass < 8; pass++) {
        SCOPED_TRACE(pass);
        int slot = pass % 7;
        std::fill(std::begin(graph_buf), std::end(graph_buf), 0);
        sweep_start = 610;
        sweep_stop = 600;  // downward: the pass includes both marks
        one_pass();
        EXPECT_EQ(step_count, 11);
        for (int g = 0; g < 7; g++) EXPECT_EQ(graph_buf[10 * 7 + g], g == slot ? 128 : 0) << "graph " << g;
        EXPECT_EQ(graph_buf[11 * 7 + slot], 0);
        EXPECT_EQ(multi_count, slot + 1);
        EXPECT_STREQ(sweepgraf_title, ("Sweep " + std::to_string(slot + 1)).c_str());
    }
    reset_multi_graph();
    EXPECT_EQ(multi_count, 0);
}

TEST_F(MultiGraph, EqualMarksDoNothingAndKeepTheLock) {
    multi_count = 3;
    sweep_start = sweep_stop = 600;
    mult_free = 0;
    multi_graph();
    EXPECT_EQ(multi_count, 3);
    EXPECT_EQ(mult_free, 0);
}

TEST_F(MultiGraph, SingleGraphSweepRestartsAtStepZero) {
    sweep_start = 577;
    sweep_stop = 580;
    multi_count = 4;
    std::fill(std::begin(graph_buf), std::end(graph_buf), 0);
    push_keys({0x3920});
    sweep_graf();
    getch();
    EXPECT_EQ(multi_count, 0);
    EXPECT_EQ(step_count, 1);
    EXPECT_EQ(graph_buf[0], 128);
    EXPECT_EQ(mult_free, 1);
}

TEST_F(MultiGraph, FullRangePassKeepsAllThousandSteps) {
    sweep_start = 1;
    sweep_stop = 1000;
    multi_count = 0;
    mult_factor = 32;
    std::fill(std::begin(graph_buf), std::end(graph_buf), 0);
    one_pass();
    mult_factor = 1;
    EXPECT_EQ(step_count, 1000);
    for (int s : {0, 1, 998, 999}) EXPECT_EQ(graph_buf[s * 7], 128) << "step " << s;
}

// Every step stores the value of its own F-number, in the first pass and
// after each restart. A constant input with a correction factor that grows
// per F-number makes each F-number's value its own.
TEST(SingleGraph, EachStepHoldsItsOwnFNumber) {
    std::string error;
    std::string wav = write_wav("dc200.wav", std::vector<uint8_t>(44100, 200), 44100);
    ASSERT_TRUE(boot_offscreen({.input = "wav:" + wav}, error)) << error;
    dsp_dead = 0;
    sweep_delay = 0;
    sweep_log = 0;
    mult_factor = 32;
    for (int i = 0; i < 1000; i++) cor_table[i] = i >= 100 && i <= 120 ? (float)((i - 100) * 0.05) : 1.0f;
    cor_on = 1;
    std::map<int, int> own;
    plot_x = 1000;
    step_count = 1;  // the filter does not act before step 12
    reset_filter(200);
    for (int n = 100; n <= 120; n++) own[n] = measure_step(n);
    ASSERT_NE(own[104], own[105]);
    for (bool down : {false, true}) {
        SCOPED_TRACE(down);
        sweep_start = down ? 110 : 100;
        sweep_stop = down ? 100 : 110;
        std::fill(std::begin(graph_buf), std::end(graph_buf), 0);
        key_at_visit(down ? 106 : 104, 3, 0x3920);  // during the fifth step of the third pass
        sweep_graf();
        trace_ports(false);
        ASSERT_TRUE(kbhit());
        getch();
        EXPECT_EQ(step_count, 5) << "the position reached in the third pass";
        for (int k = 0; k < 10; k++) {
            int n = down ? 110 - k : 100 + k;
            EXPECT_EQ(graph_buf[k * 7], own[n]) << "step " << k << " holds F-number " << n;
        }
    }
    for (float& c : cor_table) c = 1.0f;
    cor_on = 0;
    mult_factor = 1;
}

}  // namespace

namespace {

// A log sweep stores each reading at the step of its own F-number, as a
// LIN sweep would, and leaves the steps it did not play at 0 (no reading):
// through the loopback every stored step is the crest at its F-number.
TEST(LogSweep, EachReadingAtItsOwnFNumberTheRestEmpty) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "loopback", .dut = "highpass:300"}, error)) << error;
    sweep_delay = 1;
    sweep_log = 1;
    mult_factor = 4;
    mult_item = 4;
    fm_set_block(1, 4);
    cor_on = 0;
    std::fill(std::begin(graph_buf), std::end(graph_buf), 99);
    sweep_start = 20;  // 60.7 Hz, up by 5 % a step to 1000 (3034 Hz)
    sweep_stop = 1000;
    key_at_visit(20, 2, 0x3920);  // when the second pass begins
    sweep_graf();
    trace_ports(false);
    ASSERT_TRUE(kbhit());
    getch();
    std::set<int> played;
    for (double v = 20; v < 1000; v *= 1.05) played.insert((int)v - 20);
    ASSERT_EQ(played.size(), 81u);
    int stored = 0;
    for (int s = 0; s < 1000; s++) {
        int v = graph_buf[s * 7];
        if (!played.count(s)) {
            ASSERT_EQ(v, 0) << "step " << s << " was not played";
            continue;
        }
        stored++;
        double hz = (20 + s) * 16.0 * 49716 / (1 << 20) * 4;
        EXPECT_NEAR(v, 128 + crest_counts("highpass:300", hz), 1.5) << "step " << s << ", " << hz << " Hz";
    }
    EXPECT_EQ(stored, 81);
    sweep_log = 0;
    mult_factor = 1;
    mult_item = 2;
}

}  // namespace

namespace {

// The capture device as the hosts report it: gaps in what it delivered,
// and its loss, told to the machine at chosen conversions.
class InputTrouble : public ::testing::Test {
protected:
    void boot(const char* input) {
        std::string error;
        ASSERT_TRUE(boot_offscreen({.input = input}, error)) << error;
        sweep_delay = 1;
        mult_factor = 1;
        mult_item = 2;
        multi_count = 0;
        cor_on = 0;
        xv_print(msg_panel, "\r\n--\r\n");
    }
    // One MultiGraph pass over 577..600 with fn at the conversions given;
    // the conversions it took.
    long pass(const std::vector<long>& at, void (*fn)()) {
        sweep_start = 577;
        sweep_stop = 600;
        multi_count = 0;
        push_keys({0x3920});
        call_at_conversions(at, fn);
        multi_graph();
        trace_ports(false);
        while (kbhit()) getch();
        return conversions_counted();
    }
    // The message window's text since boot.
    std::string messages() {
        std::string t = panel_end(msg_panel, 400);
        return t.substr(t.rfind("--") + 2);
    }
    void TearDown() override { trace_ports(false); }
};

void no_trouble() {}
void gap() { pc::sound::capture_gap(); }
void out_gap() { pc::sound::output_gap(); }
void lost() { pc::sound::capture_lost(); }

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST_F(InputTrouble, StepAcrossAGapIsMeasuredAgainAndSaidOnce) {
    boot("loopback");
    long clean = pass({}, no_trouble);
    std::vector<uint8_t> before(24);
    for (int s = 0; s < 24; s++) before[s] = graph_buf[s * 7];
    EXPECT_EQ(count_of(messages(), "input gap"), 0);

    long with_gap = pass({clean / 2}, gap);
    EXPECT_GE(with_gap - clean, 40) << "the step taken again: 1.1 periods of 440 Hz at least";
    for (int s = 0; s < 24; s++) EXPECT_NEAR(graph_buf[s * 7], before[s], 1) << "step " << s;
    EXPECT_EQ(count_of(messages(), "input gap: step measured again\r\n"), 1);
    // The live plot went on in its window, in front, to the pass's end.
    EXPECT_EQ(xv_top, sgraf_win);
    auto plotted = [](int x1, int x2) {
        for (int x = x1; x <= x2; x++)
            for (int y = sgraf_win->y; y < std::min(sgraf_win->y + sgraf_win->h, 480); y++)
                if (screen_pixel(x, y) == 9) return true;
        return false;
    };
    int right = sgraf_win->x + sgraf_win->w;
    EXPECT_TRUE(plotted(right - 40, right - 5)) << "the end of the curve";

    // Gaps all through a pass of well under a second: said once in it.
    std::vector<long> many;
    for (long k = clean / 4; k < clean; k += clean / 8) many.push_back(k);
    pass(many, gap);
    EXPECT_EQ(step_count, 24) << "the whole pass";
    EXPECT_EQ(count_of(messages(), "input gap"), 2);
}

// A hole in the tone played reaches the card with the next readings.
TEST_F(InputTrouble, StepThatMayHearAHoleInTheOutputIsMeasuredAgain) {
    boot("loopback");
    long clean = pass({}, no_trouble);
    std::vector<uint8_t> before(24);
    for (int s = 0; s < 24; s++) before[s] = graph_buf[s * 7];
    long with_gap = pass({clean / 2}, out_gap);
    EXPECT_GE(with_gap - clean, 40) << "the step taken again";
    for (int s = 0; s < 24; s++) EXPECT_NEAR(graph_buf[s * 7], before[s], 1) << "step " << s;
    EXPECT_EQ(count_of(messages(), "output gap: step measured again\r\n"), 1);
    EXPECT_EQ(count_of(messages(), "input gap"), 0);
}

TEST_F(InputTrouble, LostDeviceEndsTheSweepThereWithItsMessage) {
    boot("device");
    long took = pass({500}, lost);
    EXPECT_LT(took, 500 + 200) << "no more than the step under way";
    ASSERT_LT(step_count, 24);
    ASSERT_GT(step_count, 0);
    EXPECT_EQ(graph_buf[(step_count - 1) * 7], 0) << "the step the device went away in has no reading";
    EXPECT_EQ(mult_free, 1);
    EXPECT_EQ(count_of(messages(), "input lost !!\r\n"), 1);
    EXPECT_EQ(msg_win->open, 0) << "shown like \"no DSP input !!\", then closed";
}

}  // namespace

namespace {

TEST(LowMemory, SweepsRefuseAndChangeNothing) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "silence"}, error)) << error;
    void* hog = farmalloc(coreleft() - 30000);
    ASSERT_NE(hog, nullptr);
    ASSERT_LE(coreleft(), 30000ul);
    sweep_start = 577;
    sweep_stop = 600;
    start_set = stop_set = 1;
    mult_free = 0;
    multi_count = 2;
    step_count = 77;
    using sweep_fn = void (*)();
    for (sweep_fn run : {sweep_go, sweep_go_show, sweep_graf, ref_cor_sweep}) {
        trace_ports(true);
        run();
        EXPECT_TRUE(fnums_written().empty()) << "the chip is not touched";
        trace_ports(false);
        EXPECT_EQ(sweep_start, 577);
        EXPECT_EQ(sweep_stop, 600);
        EXPECT_EQ(start_set + stop_set, 2);
        EXPECT_EQ(mult_free, 0);
        EXPECT_EQ(step_count, 77);
    }
    multi_count = 2;
    multi_graph();
    EXPECT_EQ(multi_count, 3) << "MultiGraph counts up even when refused";
    EXPECT_EQ(step_count, 77);
    farfree(hog);
    start_set = stop_set = 0;
    mult_free = 1;
}

}  // namespace

namespace {

TEST(CorToggle, F8FlipsTheChoiceAndTheFlagAndShowsIt) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "silence"}, error)) << error;
    gracor_choice->sel = 1;
    gracor_changed(gracor_choice);
    // From the main window, and with another window in front of it (which
    // F8 sends to the back): the choice is drawn where it can be seen.
    for (xobject* front : {main_win, help_win}) {
        SCOPED_TRACE(front->text);
        xv_show(msg_win);
        xv_show(front);
        for (int press = 0; press < 2; press++) {
            cor_toggle();
            EXPECT_EQ(gracor_choice->sel, cor_on ? 2 : 1);
            EXPECT_EQ(xv_top, main_win) << "the choice shows in the front window";
        }
        EXPECT_EQ(cor_on, 0);
        xv_close(msg_win);
        xv_close(help_win);
    }
}

}  // namespace
