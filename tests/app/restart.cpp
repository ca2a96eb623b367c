/*
 * Resets the generator's globals before each test, drives the handlers directly without an event
 * loop, and reads pitch back from fm_shadow.
 */
#include "restart.h"

#include <string>

#include "app/front_panel.h"
#include "app/generator.h"
#include "app/hot_keys.h"
#include "app/main.h"
#include "fm/fm.h"
#include "offscreen.h"
#include "port_trace.h"
#include "xview/xview.h"

void restart_generator() {
    freq_number = START_FNUM;
    base_freq = START_FREQ;
    fs_step = 1.0f;
    mult_item = mult_prev = 2;
    mult_factor = 1.0f;
    mult_free = 1;
    freq_color = 10;
    car_atten = mod_atten = 0;
    tone_on = 0;
    fs_choice->sel = 1;
    mult_choice->sel = 2;
    wave_choice->sel = 1;
    init_generator();
    xv_close(freq_win);
    xv_close(atten_win);
    xv_show(main_win);
}

void booted_panel::SetUp() {
    std::string error;
    // A failed boot returns here, so the reset never touches windows that were not set up.
    ASSERT_TRUE(boot_offscreen({}, error)) << error;
    restart_generator();
}

void booted_panel::TearDown() { trace_ports(false); }

void press(int code) {
    xv_event = (int16_t)code;
    hot_keys();
}

void select(xobject* choice, int sel) {
    // Set before the callback, which receives only the choice.
    choice->sel = (int16_t)sel;
    choice->action(choice);
}

// Masking drops key-on, bit 5: 0x2A gives block 2.
int chip_block() { return (fm_shadow.key_block[0] >> 2) & 7; }
// 0x44 with key_block 0x2A gives 0x244, 580.
int chip_fnum() { return fm_shadow.fnum_low[0] | (fm_shadow.key_block[0] & 3) << 8; }
