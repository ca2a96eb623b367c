// What the front panel shares with the measurements and the files: the
// generator's state, the panel's window handles, the low-memory bound.
// Written by app/ (generator keys, burst, the front panel that creates the windows) and the number windows.
// Read by measure/ and files/; they write only freq_number, freq_color, mult_free, mult_factor, GraCor's sel.
#pragma once
#include <cstdint>
#include "fm/fm.h"

struct xobject;

// The generator: the tone of FM channel 1.
extern int16_t freq_number;
extern float base_freq;
// F-numbers per hertz at multiplier item 2 (block 2, the voice's frequency
// multiple 4), from the chip's rate: 2^20 / (FM_RATE * 16).
inline constexpr float fnum_per_hz = (float)(1048576.0 / ((double)FM_RATE * 16.0));
// The start-up tone, and its F-number by the FREQ keys' truncation.
inline constexpr float START_FREQ = 440.0f;
inline constexpr int16_t START_FNUM = (int16_t)((double)START_FREQ * (double)fnum_per_hz);
extern float fs_step;
extern int16_t mult_item;
extern float mult_factor;
extern int16_t mult_prev;
extern int16_t mult_free;
extern int16_t freq_color;
extern int16_t digit_size;
extern int16_t car_atten, mod_atten;
extern int16_t tone_on;
extern float ref_freq;
extern fm_voice tone_voice;

// Digit colours of the frequency window: generator off, on, bursting.
enum { FREQ_COLOR_OFF = 10, FREQ_COLOR_ON = 12, FREQ_COLOR_BURST = 14 };

// Titles of the two number windows.
extern const char freq_title[];   // "frequency"
extern const char atten_title[];  // "attenuation in dB"

// The shown frequency in hertz: freq_number / fnum_per_hz * mult_factor.
float shown_frequency();

// Free heap 30000 bytes or less: sweeps refuse to start and the number
// windows stand still.
bool memory_low();

// The front panel's windows and their children.
extern xobject *msg_win, *msg_panel;       // "help..help"
extern xobject *err_win, *err_panel;       // "error"
extern xobject *help_win, *help_panel;     // "help"
extern xobject *freq_win, *freq_canvas;    // "frequency"
extern xobject *sgraf_win, *sgraf_canvas;  // SweepGraf
extern xobject *graph_win, *graph_canvas;  // Graph
extern xobject *title_win, *title_field;   // "graph title text"
extern xobject *pcx_win, *pcx_field;       // "pcx filename"
extern xobject *save_win, *save_field;     // "save filename"
extern xobject *ss_win, *ss_canvas;        // "start/stop"
extern xobject *atten_win, *atten_canvas;  // "attenuation in dB"
extern xobject* main_win;                  // "Velatone 1.43"

// Choices of the main window whose sel other parts read or set.
extern xobject *law_choice, *wave_choice, *timex_choice, *time_choice;
extern xobject *mult_choice, *fs_choice, *gracor_choice;
extern xobject *burst_on_choice, *burst_off_choice;
