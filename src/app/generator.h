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
