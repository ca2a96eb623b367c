/*
 * Checks the tone sweeps by the F-numbers they write to the chip, and the marks, delay and law
 * that steer them. The tests share global sweep state, so each sets the marks, flags and position
 * it depends on before acting. Port tracing brackets the calls whose writes are compared.
 */
#include <gtest/gtest.h>

#include <conio.h>

#include "fm/fm.h"

#include "app/front_panel.h"
#include "app/generator.h"
#include "measure/sweep.h"
#include "drive.h"
#include "offscreen.h"
#include "port_trace.h"
#include "xview/xview.h"

namespace {

class Sweep : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boot_offscreen({.input = "silence"}, error)) << error;
        sweep_delay = 0;
    }
    // This also runs after a failed ASSERT has left a test early, so tracing does not carry over
    // into the next one.
    void TearDown() override { trace_ports(false); }
};

struct step_case {
    const char* name;
    int start, stop, log, steps;
    // Holds one entry more than steps, because the last step also needs its successor.
    std::vector<int> played;  // the F-number each step starts with, and the one after
};

// The position wraps to the start mark instead of reaching the stop mark: after 579 comes 577, not
// 580. In the log case the gaps grow from 5 to 9, and 197 is followed by 100.
TEST_F(Sweep, StepPlaysEveryFnumberTwiceAndNeverTheStopMark) {
    const step_case cases[] = {
        {"lin up 577..580", 577, 580, 0, 5, {577, 578, 579, 577, 578, 579}},
        {"lin down 580..577", 580, 577, 0, 5, {580, 579, 578, 580, 579, 578}},
        {"log up 100..200",
         100,
         200,
         1,
         16,
         {100, 105, 110, 115, 121, 127, 134, 140, 147, 155, 162, 171, 179, 188, 197, 100, 105}},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        sweep_start = (int16_t)c.start;
        sweep_stop = (int16_t)c.stop;
        sweep_log = (int16_t)c.log;
        // sweep_step() is called directly here, so the position has to be put on the start mark by
        // hand.
        sweep_value = sweep_start;
        trace_ports(true);
        for (int i = 0; i < c.steps; i++) sweep_step();
        std::vector<int> expected;
        // Each step writes its own F-number and then the next one, so 577, 578, 579 is traced as
        // 577, 578, 578, 579.
        for (int i = 0; i < c.steps; i++) {
            expected.push_back(c.played[i]);
            expected.push_back(c.played[i + 1]);
        }
        EXPECT_EQ(fnums_written(), expected);
    }
    sweep_log = 0;
}

TEST_F(Sweep, MarksLockTheMultiplierUntilASweepOrEqualMarks) {
    start_set = stop_set = 0;
    mult_free = 1;
    freq_number = 600;
    sweep_mark_start();
    EXPECT_EQ(sweep_start, 600);
    EXPECT_EQ(mult_free, 0);
    freq_number = 610;
    sweep_mark_start();  // a second mark must not unlock again
    EXPECT_EQ(sweep_start, 610);
    EXPECT_EQ(mult_free, 0);
    // freq_number is still 610, so this stop mark equals the start mark and sets up the refusal
    // below.
    sweep_mark_stop();
    EXPECT_EQ(mult_free, 0);
    EXPECT_EQ(stop_set, 1);
    // Equal marks: no sweep, the marks are cleared and the multiplier freed.
    EXPECT_FALSE(sweep_precheck());
    EXPECT_EQ(mult_free, 1);
    EXPECT_EQ(start_set + stop_set, 0);
    EXPECT_EQ(sweep_start, 610);
}

TEST_F(Sweep, TimeChoicesGiveDigitTimesBase) {
    // Selections count from 1: time 4 is digit 3 and timex 6 is base 10, which gives 30. Time 1 is
    // digit 0, so the delay is 0 even at the largest base.
    struct {
        int timex_sel, time_sel, delay;
    } cases[] = {{10, 10, 9000}, {1, 10, 9}, {6, 4, 30}, {10, 1, 0}};
    for (auto c : cases) {
        timex_choice->sel = (int16_t)c.timex_sel;
        time_choice->sel = (int16_t)c.time_sel;
        // Both selections are already set, so this handler has to take the time choice into
        // account too, and the second one must arrive at the same product.
        sweep_timex_changed(timex_choice);
        EXPECT_EQ(sweep_delay, c.delay) << c.timex_sel << " " << c.time_sel;
        sweep_time_changed(time_choice);
        EXPECT_EQ(sweep_delay, c.delay) << c.timex_sel << " " << c.time_sel;
    }
}

TEST_F(Sweep, LawChoiceIgnoresOtherSelections) {
    xobject choice{};
    choice.sel = 2;
    sweep_law_changed(&choice);
    EXPECT_EQ(sweep_log, 1);
    // Tried while the law is 1, so that ignoring the selection can be told from resetting it to 0.
    choice.sel = 3;
    sweep_law_changed(&choice);
    EXPECT_EQ(sweep_log, 1);
    choice.sel = 1;
    sweep_law_changed(&choice);
    EXPECT_EQ(sweep_log, 0);
}

}  // namespace

namespace {

// A waiting key ends the sweep after one step but is not read by it.
TEST_F(Sweep, ToneSweepsStopOnAWaitingKeyAndLeaveIt) {
    struct {
        void (*run)();
        bool follows;  // the generator stays where the sweep stopped
    } cases[] = {{sweep_go, false}, {sweep_go_show, true}};
    for (auto c : cases) {
        sweep_start = 577;
        sweep_stop = 600;
        start_set = stop_set = 1;
        mult_free = 0;
        // Lies outside the marks, so a generator that stayed put cannot be mistaken for one that
        // followed the sweep.
        freq_number = 500;
        push_keys({0x3920});
        trace_ports(true);
        c.run();
        std::vector<int> tuned = fnums_written();
        trace_ports(false);
        ASSERT_TRUE(kbhit()) << "the key goes on to the event loop";
        // Takes the key out, so the next case begins with only its own.
        getch();
        // One step, 577 then 578, then the key-off.
        ASSERT_GE(tuned.size(), 3u);
        // Counted from the end, leaving out the last write, which belongs to the key-off. The size
        // check above keeps the iterators in range.
        EXPECT_EQ(std::vector<int>(tuned.end() - 3, tuned.end() - 1), (std::vector<int>{577, 578}));
        EXPECT_EQ(freq_number, c.follows ? 578 : 500);
        EXPECT_EQ(mult_free, 1);
        EXPECT_EQ(start_set + stop_set, 0);
        EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0) << "the tone is off";
    }
}

}  // namespace
