// Generator controls: the keys and choices that set the tone of FM channel 1.
// Its state and the number windows sit below the measurements, in panel/.
#pragma once
#include "panel/number_windows.h"
#include "panel/state.h"

struct xobject;

void freq_up();
void freq_down();
void fs_changed(xobject* choice);
void mult_changed(xobject* choice);
void level_minus();
void level_plus();
void output_on();
void output_off();
void wave_changed(xobject* choice);
void take_ref_freq();

// Start-up and leaving.
void show_banner();
// Everything of start-up between the banner and the event loop: harmless
// breaks, the correction table, the graphics, the generator's silent initial
// state, the hot keys and the front panel (no window shown yet). Tools and
// tests that drive the system without its event loop start it the same way.
void start_system();
void init_generator();
[[noreturn]] void quit_program();
