// The generator's arithmetic, levels, waveform and on/off, and the hot keys
// that reach them, on the system started in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/burst.h"
#include "app/front_panel.h"
#include "app/generator.h"
#include "app/hot_keys.h"
#include "fm/fm.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "pc/machine.h"
#include <conio.h>
#include <dos.h>
#include <set>
#include "offscreen.h"
#include "port_trace.h"
#include "restart.h"
#include "xview/xview.h"

namespace {

class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boot_offscreen({}, error)) << error;
        restart_generator();
    }
    void TearDown() override { trace_ports(false); }
};

std::string shown_text() {
    char t[32];
    snprintf(t, sizeof t, "%.1f", (double)shown_frequency());
    return t;
}

int chip_block() { return (fm_shadow.key_block[0] >> 2) & 7; }
int chip_fnum() { return fm_shadow.fnum_low[0] | (fm_shadow.key_block[0] & 3) << 8; }

void select(xobject* choice, int sel) {
    choice->sel = (int16_t)sel;
    choice->action(choice);
}

void press(int code) {
    xv_event = (int16_t)code;
    hot_keys();
}

TEST_F(Generator, StartsSilentAt580Block2) {
    EXPECT_EQ(chip_fnum(), 580);
    EXPECT_EQ(chip_block(), 2);
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0);
    EXPECT_EQ(fm_shadow.fb_con[0], 1);
    EXPECT_EQ(shown_text(), "440.0");
    EXPECT_EQ(tone_voice.b[23], 0x24);
    EXPECT_EQ(tone_voice.b[29], 0x0F);
}

struct freq_case {
    const char* name;
    std::function<void()> act;
    float base;
    int fnum;
    const char* shown;
    int block;
};

TEST_F(Generator, FrequencyArithmetic) {
    const freq_case cases[] = {
        {"first up", [] { freq_up(); }, 441.0f, 581, "440.8", 2},
        {"first down", [] { freq_down(); }, 439.0f, 578, "438.5", 2},
        {"440.0 derives 580",
         [] {
             freq_up();
             freq_down();
         },
         440.0f, 580, "440.0", 2},
        {"down to zero",
         [] {
             base_freq = 1.0f;
             freq_down();
         },
         0.0f, 0, "0.0", 2},
        {"below zero restarts at 1",
         [] {
             base_freq = 1.0f;
             freq_down();
             freq_down();
         },
         1.0f, 1, "0.8", 2},
        {"top clamp",
         [] {
             base_freq = 765.0f;
             freq_up();
         },
         765.0f, 1000, "758.6", 2},
        {"FS 100 up",
         [] {
             select(fs_choice, 6);
             freq_up();
         },
         540.0f, 711, "539.4", 2},
        {"FS 20 down",
         [] {
             select(fs_choice, 5);
             freq_down();
         },
         420.0f, 553, "419.5", 2},
        {"MULTIPLIER 0.5", [] { select(mult_choice, 1); }, 440.0f, 580, "220.0", 1},
        {"MULTIPLIER 1", [] { select(mult_choice, 2); }, 440.0f, 580, "440.0", 2},
        {"MULTIPLIER 2", [] { select(mult_choice, 3); }, 440.0f, 580, "880.0", 3},
        {"MULTIPLIER 3", [] { select(mult_choice, 4); }, 440.0f, 580, "1760.0", 4},
        {"MULTIPLIER 4", [] { select(mult_choice, 5); }, 440.0f, 580, "3519.9", 5},
        {"MULTIPLIER 5", [] { select(mult_choice, 6); }, 440.0f, 580, "7039.9", 6},
        {"MULTIPLIER 6", [] { select(mult_choice, 7); }, 440.0f, 580, "14079.7", 7},
        {"FS step at MULTIPLIER 3",
         [] {
             select(mult_choice, 4);
             freq_up();
         },
         441.0f, 581, "1763.0", 4},
        {"locked multiplier refused",
         [] {
             mult_free = 0;
             select(mult_choice, 4);
         },
         440.0f, 580, "440.0", 2},
    };
    for (const freq_case& c : cases) {
        restart_generator();
        c.act();
        EXPECT_EQ(base_freq, c.base) << c.name;
        EXPECT_EQ(freq_number, c.fnum) << c.name;
        EXPECT_EQ(chip_fnum(), c.fnum) << c.name;
        EXPECT_EQ(shown_text(), c.shown) << c.name;
        EXPECT_EQ(chip_block(), c.block) << c.name;
    }
}

// With 30000 bytes of heap or less the number windows stand still while
// the chip follows every key.
TEST_F(Generator, LowMemoryKeepsTheChipGoingWithoutRedraw) {
    void* hog = farmalloc(coreleft() - 30000);
    ASSERT_NE(hog, nullptr);
    ASSERT_LE(coreleft(), 30000ul);
    freq_up();
    level_minus();
    output_on();
    take_ref_freq();
    EXPECT_NEAR(ref_freq, 440.75f, 0.01f);
    EXPECT_EQ(chip_fnum(), 581);
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0x20);
    EXPECT_EQ(tone_voice.b[26], 1);
    EXPECT_FALSE(freq_win->open);
    EXPECT_FALSE(atten_win->open);
    farfree(hog);
    output_off();
    EXPECT_TRUE(freq_win->open);
}

TEST_F(Generator, LockedMultiplierShowsPreviousItemAndMessage) {
    mult_free = 0;
    select(mult_choice, 4);
    EXPECT_EQ(mult_choice->sel, 2);
    EXPECT_EQ(mult_item, 2);
    EXPECT_EQ(mult_factor, 1.0f);
    EXPECT_FALSE(msg_win->open);  // shown for its pause, then closed
    mult_free = 1;
}

TEST_F(Generator, LevelStepsClampAndReloadTheVoice) {
    for (int i = 0; i < 63; i++) level_minus();
    EXPECT_EQ(car_atten, 63);
    EXPECT_EQ(mod_atten, 63);
    trace_ports(true);
    level_minus();
    EXPECT_EQ(car_atten, 63);
    EXPECT_EQ(mod_atten, 63);
    auto w = fm_register_writes();
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(w[3], std::make_pair(0x40, 0x3F));
    EXPECT_EQ(w[4], std::make_pair(0x43, 0x3F));
    EXPECT_TRUE(atten_win->open);
    for (int i = 0; i < 70; i++) level_plus();
    EXPECT_EQ(car_atten, 0);
    EXPECT_EQ(tone_voice.b[25], 0x00);
    EXPECT_EQ(tone_voice.b[26], 0x00);
}

TEST_F(Generator, WaveformReloadsWholeVoiceWithLevels) {
    level_minus();
    level_minus();
    trace_ports(true);
    select(wave_choice, 3);
    auto w = fm_register_writes();
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(w[0], std::make_pair(0x01, 0x20));
    EXPECT_EQ(w[3], std::make_pair(0x40, 2));
    EXPECT_EQ(w[4], std::make_pair(0x43, 2));
    EXPECT_EQ(w[9], std::make_pair(0xE0, 2));
    EXPECT_EQ(w[10], std::make_pair(0xE3, 2));
    // An item beyond the four waveforms keeps the bytes but still reloads.
    trace_ports(true);
    select(wave_choice, 0);
    EXPECT_EQ(fm_register_writes().size(), 11u);
    EXPECT_EQ(tone_voice.b[32], 2);
}

TEST_F(Generator, EnterAlternatesByItsOwnFlag) {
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

// A key waits from the start, so the burst runs one cycle and leaves it for
// the event loop. With the heap nearly used up the tone is keyed all the
// same.
TEST_F(Generator, BurstRunsACycleAndLeavesTheToneOffAndTheKey) {
    for (bool low : {false, true}) {
        restart_generator();
        while (!pc::keyboard::empty()) getch();
        output_on();
        tone_on = 1;
        xv_close(freq_win);
        void* hog = low ? farmalloc(coreleft() - 30000) : nullptr;
        ASSERT_TRUE(!low || hog);
        ASSERT_TRUE(pc::keyboard::push(0x1C0D));  // Enter
        trace_ports(true);
        burst();
        std::vector<int> b0;
        for (const auto& w : fm_register_writes())
            if (w.first == 0xB0) b0.push_back(w.second);
        trace_ports(false);
        if (hog) farfree(hog);
        const int on = fm_shadow.key_block[0] | 0x20;
        std::vector<int> want = {on, 0x00, 0x00};  // on, off, and off again at the end
        EXPECT_EQ(b0, want) << (low ? "low memory" : "");
        EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0);
        EXPECT_EQ(freq_color, 10);
        EXPECT_EQ(tone_on, 1) << "Enter's memory is not the burst's";
        if (!low) {
            EXPECT_TRUE(freq_win->open);
        }
        EXPECT_FALSE(pc::keyboard::empty()) << "the key stays for the event loop";
        while (!pc::keyboard::empty()) getch();
    }
}

TEST_F(Generator, DigitKeysSelectMultiplier) {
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

TEST_F(Generator, ArrowsStepFsWithinItsItems) {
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

TEST_F(Generator, KeysOutsideTheTableChangeNothing) {
    trace_ports(true);
    for (int key : {(int)'A', (int)'x', (int)'7', (int)'0', 2030 /* Alt-A */, 2069 /* F11 */, 256, 1001})
        press(key);
    EXPECT_TRUE(fm_register_writes().empty());
    EXPECT_EQ(xv_top, main_win);
    EXPECT_EQ(mult_choice->sel, 2);
}

TEST_F(Generator, PendingSweepMarkLocksDigitKeys) {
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

TEST_F(Generator, HotKeysReachTheirWindowsAndOperations) {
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
TEST_F(Generator, HotKeysStartTheLongActions) {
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

TEST_F(Generator, HelpKeyFillsOnceAndRaises) {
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

xobject* child(xobject* win, const char* text) {
    for (xobject* o = win->next; o; o = o->next)
        if (std::string(o->text) == text) return o;
    return nullptr;
}

void click(xobject* win, const char* text) {
    xobject* o = child(win, text);
    ASSERT_NE(o, nullptr) << text;
    o->action(o);
}

TEST_F(Generator, PanelButtonsReachTheirOperations) {
    click(main_win, " ON");
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0x20);
    click(main_win, "OFF");
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0);
    click(main_win, "FREQ up  ");
    EXPECT_EQ(base_freq, 441.0f);
    click(main_win, "FREQ down");
    EXPECT_EQ(base_freq, 440.0f);
    click(main_win, "level -");
    EXPECT_EQ(car_atten, 1);
    click(main_win, "level +");
    EXPECT_EQ(car_atten, 0);
    click(main_win, "SWEEP start");
    EXPECT_EQ(start_set, 1);
    click(main_win, "SWEEP stop ");
    EXPECT_EQ(stop_set, 1);
    sweep_end_state();
    click(main_win, "   GraphWindow   ");
    EXPECT_EQ(xv_top, graph_win);
    click(graph_win, "T");
    EXPECT_EQ(xv_top, title_win);
    click(title_win, "-");
    EXPECT_FALSE(title_win->open);
    click(graph_win, "X");
    EXPECT_EQ(xv_top, pcx_win);
    click(pcx_win, "-");
    click(graph_win, "S");
    EXPECT_EQ(xv_top, save_win);
    click(save_win, "-");
    EXPECT_FALSE(save_win->open);
    click(graph_win, "-");
    EXPECT_FALSE(graph_win->open);
    EXPECT_EQ(xv_top, main_win);
    click(freq_win, "-");
    EXPECT_FALSE(freq_win->open);
    click(atten_win, "-");
    EXPECT_FALSE(atten_win->open);
    xv_show(sgraf_win);
    click(sgraf_win, "Z");
    EXPECT_EQ(xv_top, graph_win);
    click(sgraf_win, "-");
    EXPECT_FALSE(sgraf_win->open);
    EXPECT_EQ(child(main_win, "STOP")->fg, 0);
    EXPECT_EQ(main_win->closable, 0);
}

TEST_F(Generator, ChoicesStartAsShown) {
    const struct {
        xobject* choice;
        int count, sel;
        const char* first;
    } cases[] = {
        {law_choice, 2, 1, "LIN"},    {wave_choice, 4, 1, "SINE"},   {timex_choice, 10, 1, "1"},
        {time_choice, 10, 2, "0"},    {mult_choice, 7, 2, "0.5"},    {fs_choice, 6, 1, "1"},
        {gracor_choice, 2, 1, "Nor"}, {burst_on_choice, 7, 1, "10"}, {burst_off_choice, 7, 1, "10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.choice->count, c.count) << c.choice->text;
        EXPECT_EQ(c.choice->exclusive, 1) << c.choice->text;
        EXPECT_STREQ(c.choice->items[0], c.first) << c.choice->text;
        EXPECT_EQ(c.choice->sel, c.sel) << c.choice->text;
    }
    select(burst_on_choice, 6);
    select(burst_off_choice, 7);
    EXPECT_EQ(burst_on_time, 100);
    EXPECT_EQ(burst_off_time, 500);
    select(burst_off_choice, 0);
    EXPECT_EQ(burst_off_time, 500);
    // Back to the start-up items and times for whatever runs next.
    select(burst_on_choice, 1);
    select(burst_off_choice, 1);
    EXPECT_EQ(burst_on_time, 1);
    EXPECT_EQ(burst_off_time, 1);
}

TEST_F(Generator, EscClosesFrontWindowButNeverMain) {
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

TEST_F(Generator, RefFreqTakesShownFrequency) {
    select(mult_choice, 3);
    press(2033);  // Alt-F
    EXPECT_EQ(ref_freq, shown_frequency());
    EXPECT_NEAR(ref_freq, 879.98f, 0.01f);
    EXPECT_EQ(xv_top, freq_win);
}

}  // namespace
