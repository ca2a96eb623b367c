// The generator's arithmetic, levels, waveform and on/off, and bursts, on
// the system started in-process.
#include <gtest/gtest.h>

#include <conio.h>
#include <dos.h>

#include <cstdio>
#include <functional>
#include <string>

#include "app/burst.h"
#include "app/front_panel.h"
#include "app/generator.h"
#include "fm/fm.h"
#include "pc/machine.h"
#include "port_trace.h"
#include "restart.h"
#include "xview/xview.h"

namespace {

// The tests call the panel's operations directly, then check the program's own variables, the
// register shadow in fm_shadow and, where the writes matter, the traced port writes.
class Generator : public booted_panel {};

// One decimal, rounded: f-number 581 gives about 440.75 and reads "440.8". Comparing text keeps
// float noise out of the table below.
std::string shown_text() {
    char t[32];
    snprintf(t, sizeof t, "%.1f", (double)shown_frequency());
    return t;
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

// One row: act changes the generator, the rest is what must follow. base is the frequency asked
// for before the multiplier, fnum the whole number sent to the chip, and shown is worked back from
// fnum, so it can differ from base times the factor.
struct freq_case {
    const char* name;
    std::function<void()> act;
    float base;
    int fnum;
    const char* shown;
    int block;
};

TEST_F(Generator, FrequencyArithmetic) {
    // At block 2 one f-number step is about 0.7586 Hz, and the division is cut, not rounded: 439 /
    // 0.7586 is 578.7, so 578 is sent and 578 * 0.7586 shows 438.5.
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
             // The first step reaches 0, which is allowed; the second would go below and puts the
             // base back to 1, whose f-number is 1 and shows 0.8.
             base_freq = 1.0f;
             freq_down();
             freq_down();
         },
         1.0f, 1, "0.8", 2},
        {"top clamp",
         [] {
             // 765 / 0.7586 would be about 1008, but the f-number stops at 1000, which shows 758.6
             // while the base stays 765.
             base_freq = 765.0f;
             freq_up();
         },
         765.0f, 1000, "758.6", 2},
        {"FS 100 up",
         [] {
             // Item 6 of FS is a step of 100, so the base becomes 540 and 540 / 0.7586 is cut to
             // 711.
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
             // The FS step is added to the base, not to the multiplied tone: 441 gives 581, and a
             // factor of 4 shows 1763.0.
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
        // Every row begins from the start-up state, so a step, multiplier or lock set by one row
        // cannot reach the next.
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
    // Takes all but 30000 bytes of the heap; the assertion below confirms the limit is really
    // reached before the keys are tried.
    void* hog = farmalloc(coreleft() - 30000);
    ASSERT_NE(hog, nullptr);
    ASSERT_LE(coreleft(), 30000ul);
    freq_up();
    level_minus();
    output_on();
    take_ref_freq();
    // The reference comes from the f-number sent, 581 * 0.7586, not from the base of 441.
    EXPECT_NEAR(ref_freq, 440.75f, 0.01f);
    EXPECT_EQ(chip_fnum(), 581);
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0x20);
    EXPECT_EQ(tone_voice.b[26], 1);
    EXPECT_FALSE(freq_win->open);
    EXPECT_FALSE(atten_win->open);
    farfree(hog);
    // With the memory back, the next change of the output opens the frequency window again.
    output_off();
    EXPECT_TRUE(freq_win->open);
}

TEST_F(Generator, LockedMultiplierShowsPreviousItemAndMessage) {
    mult_free = 0;
    select(mult_choice, 4);
    // The refused item 4 must not stay selected: the choice goes back to item 2, in step with
    // mult_item and the factor.
    EXPECT_EQ(mult_choice->sel, 2);
    EXPECT_EQ(mult_item, 2);
    EXPECT_EQ(mult_factor, 1.0f);
    EXPECT_FALSE(msg_win->open);  // shown for its pause, then closed
    mult_free = 1;
}

TEST_F(Generator, LevelStepsClampAndReloadTheVoice) {
    // Attenuation runs from 0 to 63, so 63 steps down from full level land exactly on the limit.
    for (int i = 0; i < 63; i++) level_minus();
    EXPECT_EQ(car_atten, 63);
    EXPECT_EQ(mod_atten, 63);
    trace_ports(true);
    // A step past the limit changes no level but still sends the whole voice, 11 register writes,
    // with both level registers at 0x3F.
    level_minus();
    EXPECT_EQ(car_atten, 63);
    EXPECT_EQ(mod_atten, 63);
    auto w = fm_register_writes();
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(w[3], std::make_pair(0x40, 0x3F));
    EXPECT_EQ(w[4], std::make_pair(0x43, 0x3F));
    EXPECT_TRUE(atten_win->open);
    // 70 steps are more than the 63 needed, so the lower limit is tried as well.
    for (int i = 0; i < 70; i++) level_plus();
    EXPECT_EQ(car_atten, 0);
    EXPECT_EQ(tone_voice.b[25], 0x00);
    EXPECT_EQ(tone_voice.b[26], 0x00);
}

TEST_F(Generator, WaveformReloadsWholeVoiceWithLevels) {
    level_minus();
    level_minus();
    trace_ports(true);
    // Item 3 is waveform value 2, counted from 0; it goes to both operators (0xE0 and 0xE3), and
    // the two level steps made before must survive the reload.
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
    // Turning the trace on again starts an empty list, so the count is 11 and not 22.
    select(wave_choice, 0);
    EXPECT_EQ(fm_register_writes().size(), 11u);
    EXPECT_EQ(tone_voice.b[32], 2);
}

// A key waits from the start, so the burst runs one cycle and leaves it for
// the event loop. With the heap nearly used up the tone is keyed all the
// same.
TEST_F(Generator, BurstRunsACycleAndLeavesTheToneOffAndTheKey) {
    for (bool low : {false, true}) {
        restart_generator();
        while (!pc::keyboard::empty()) getch();
        output_on();
        // Set by hand to the value Enter would have left, so that a burst changing it would show.
        tone_on = 1;
        // Closed first, so that finding it open afterwards proves the burst redrew it.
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
        // The shadow is read after the burst, when its key-on bit is already clear, so the bit is
        // put back to get the value expected for the first write.
        const int on = fm_shadow.key_block[0] | 0x20;
        std::vector<int> want = {on, 0x00, 0x00};  // on, off, and off again at the end
        EXPECT_EQ(b0, want) << (low ? "low memory" : "");
        EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0);
        EXPECT_EQ(freq_color, 10);
        EXPECT_EQ(tone_on, 1) << "Enter's memory is not the burst's";
        // With 30000 bytes or less the window is not redrawn, so only the run with enough memory
        // can expect it open.
        if (!low) {
            EXPECT_TRUE(freq_win->open);
        }
        EXPECT_FALSE(pc::keyboard::empty()) << "the key stays for the event loop";
        while (!pc::keyboard::empty()) getch();
    }
}

}  // namespace
