// The hot keys: every command from the keyboard reaching its operation, on
// the system started in-process.
#include <gtest/gtest.h>

#include <conio.h>

#include <set>
#include <string>

#include "app/front_panel.h"
#include "app/generator.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "pc/machine.h"
#include "port_trace.h"
#include "restart.h"
#include "xview/xview.h"

namespace {

class HotKeys : public booted_panel {};

TEST_F(HotKeys, EnterAlternatesByItsOwnFlag) {
    press(13);
    EXPECT_EQ(tone_on, 1);
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0x20);
    EXPECT_EQ(freq_color, 12);
    EXPECT_TRUE(freq_win->open);
    press(13);
    EXPECT_EQ(tone_on, 0);
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0);
    EXPECT_EQ(freq_color, 10);
    // The ON button leaves the flag alone: the next Enter keeps the tone on,
    // writing the key-on again.
    output_on();
    trace_ports(true);
    press(13);
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0x20);
    std::vector<std::pair<int, int>> again = {{0xB0, fm_shadow.key_block[0]}};
    EXPECT_EQ(fm_register_writes(), again);
    press(13);
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0);
}

TEST_F(HotKeys, DigitKeysSelectMultiplier) {
    const struct {
        int key;
        int item;
        float factor;
    } cases[] = {
        {'`', 1, 0.5f}, {'1', 2, 1.0f},  {'2', 3, 2.0f},  {'3', 4, 4.0f},
        {'4', 5, 8.0f}, {'5', 6, 16.0f}, {'6', 7, 32.0f},
    };
    for (const auto& c : cases) {
        press(c.key);
        EXPECT_EQ(mult_choice->sel, c.item) << (char)c.key;
        EXPECT_EQ(mult_item, c.item) << (char)c.key;
        EXPECT_EQ(mult_factor, c.factor) << (char)c.key;
        EXPECT_EQ(chip_block(), c.item) << (char)c.key;
        EXPECT_EQ(xv_top, main_win) << (char)c.key;
    }
}

TEST_F(HotKeys, ArrowsStepFsWithinItsItems) {
    for (int i = 0; i < 5; i++) press(2077);
    EXPECT_EQ(fs_choice->sel, 6);
    EXPECT_EQ(fs_step, 100.0f);
    press(2077);
    EXPECT_EQ(fs_choice->sel, 6);
    for (int i = 0; i < 7; i++) press(2075);
    EXPECT_EQ(fs_choice->sel, 1);
    EXPECT_EQ(fs_step, 1.0f);
    press(2077);
    press(2072);  // Up
    EXPECT_EQ(base_freq, 442.0f);
    press(2080);  // Down
    EXPECT_EQ(base_freq, 440.0f);
}

TEST_F(HotKeys, KeysOutsideTheTableChangeNothing) {
    trace_ports(true);
    for (int key : {(int)'A', (int)'x', (int)'7', (int)'0', 2030 /* Alt-A */, 2069 /* F11 */, 256, 1001})
        press(key);
    EXPECT_TRUE(fm_register_writes().empty());
    EXPECT_EQ(xv_top, main_win);
    EXPECT_EQ(mult_choice->sel, 2);
}

TEST_F(HotKeys, PendingSweepMarkLocksDigitKeys) {
    press(2060);  // F2: the start mark
    EXPECT_EQ(start_set, 1);
    EXPECT_EQ(mult_free, 0);
    press('3');
    EXPECT_EQ(mult_choice->sel, 2);
    EXPECT_EQ(chip_block(), 2);
    EXPECT_EQ(mult_factor, 1.0f);
    sweep_end_state();
    press('3');
    EXPECT_EQ(chip_block(), 4);
}

TEST_F(HotKeys, ReachTheirWindowsAndOperations) {
    press(2061);  // F3
    EXPECT_EQ(stop_set, 1);
    sweep_end_state();
    multi_count = 3;
    press(2031);  // Alt-S
    EXPECT_EQ(multi_count, 0);
    int16_t cor = cor_on;
    press(2066);  // F8
    EXPECT_NE(cor_on, cor);
    EXPECT_EQ(gracor_choice->sel, cor_on ? 2 : 1);
    press(2066);
    EXPECT_EQ(cor_on, cor);
    // F8 sends the front window to the back, whichever it is.
    xv_show(graph_win);
    xobject* behind = graph_win->wnext;
    ASSERT_NE(behind, graph_win);
    press(2066);
    EXPECT_EQ(xv_top, behind);
    EXPECT_TRUE(graph_win->open);
    EXPECT_NE(cor_on, cor);
    press(2066);
    EXPECT_EQ(cor_on, cor);
    xv_close(graph_win);
    press(2025);  // Alt-P
    EXPECT_EQ(xv_top, pcx_win);
    xv_close(pcx_win);
    press(2067);  // F9
    EXPECT_EQ(xv_top, graph_win);
    xv_close(graph_win);
}

// The long actions run until a key waits; one is put in the buffer first so
// each returns after its first steps. The buffer is looked at directly: two
// polls in a row would be an idle program, which ends an offscreen run.
TEST_F(HotKeys, StartTheLongActions) {
    const struct {
        const char* name;
        int key;
        uint16_t stopper;
    } rows[] = {
        {"F4 tone sweep", 2062, 0x1E61},      {"F5 tone sweep showing the frequency", 2063, 0x1E61},
        {"F10 measured sweep", 2068, 0x1E61}, {"Alt-M MultiGraph sweep", 2050, 0x1E61},
        {"F7 reference sweep", 2065, 0x1E61}, {"Alt-O oscilloscope", 2024, 0x011B},
    };
    for (const auto& row : rows) {
        restart_generator();
        press(2060);  // F2 at 440 Hz
        for (int i = 0; i < 5; i++) press(2072);
        press(2061);  // F3 five steps up
        while (!pc::keyboard::empty()) getch();
        trace_ports(true);
        ASSERT_TRUE(pc::keyboard::push(row.stopper));
        press(row.key);
        std::set<int> fnums;
        for (const auto& w : fm_register_writes())
            if (w.first == 0xA0) fnums.insert(w.second);
        bool dsp_read = dsp_commands(0x20) > 0;
        trace_ports(false);
        if (row.key == 2024) {
            EXPECT_TRUE(dsp_read) << row.name;
            EXPECT_TRUE(pc::keyboard::empty()) << row.name << ": its Esc is consumed";
        } else {
            EXPECT_GE(fnums.size(), 1u) << row.name;
            EXPECT_FALSE(pc::keyboard::empty()) << row.name << ": the key stays for the event loop";
        }
        while (!pc::keyboard::empty()) getch();
        sweep_end_state();
        xv_close(graph_win);
        xv_close(ss_win);
        xv_close(sgraf_win);
    }
}

TEST_F(HotKeys, HelpKeyFillsOnceAndRaises) {
    press(2059);
    ASSERT_EQ(xv_top, help_win);
    EXPECT_EQ(help_filled, 0);
    uint16_t tail = help_panel->tail;
    press(2059);  // in front already: nothing
    EXPECT_EQ(help_panel->tail, tail);
    xv_show(freq_win);
    press(2059);  // behind the frequency window: raised, not refilled
    EXPECT_EQ(xv_top, help_win);
    EXPECT_EQ(help_panel->tail, tail);
    xv_close(help_win);
    press(2059);
    EXPECT_EQ(xv_top, help_win);
    EXPECT_EQ(help_panel->tail, tail);
    xv_close(help_win);
}

TEST_F(HotKeys, EscClosesFrontWindowButNeverMain) {
    press(27);
    EXPECT_EQ(xv_top, main_win);
    EXPECT_TRUE(main_win->open);
    press(2059);  // F1
    EXPECT_EQ(xv_top, help_win);
    press(27);
    EXPECT_FALSE(help_win->open);
    EXPECT_EQ(xv_top, main_win);
    press(27);
    EXPECT_TRUE(main_win->open);
}

TEST_F(HotKeys, RefFreqTakesShownFrequency) {
    select(mult_choice, 3);
    press(2033);  // Alt-F
    EXPECT_EQ(ref_freq, shown_frequency());
    EXPECT_NEAR(ref_freq, 879.98f, 0.01f);
    EXPECT_EQ(xv_top, freq_win);
}

}  // namespace
