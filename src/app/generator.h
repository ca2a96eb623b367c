// Generator state and controls: the tone of FM channel 1.
#pragma once
#include <cstdint>
#include "fm/fm.h"

struct xobject;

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
extern const char freq_title[];    // "frequency"
extern const char atten_title[];   // "attenuation in dB"

// The shown frequency in hertz: freq_number / fnum_per_hz * mult_factor.
float shown_frequency();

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
void show_frequency(xobject* obj);
void show_attenuation(xobject* obj);

// Start-up and leaving.
void show_banner();
// Everything of start-up between the banner and the event loop: harmless
// breaks, the correction table, the graphics, the generator's silent initial
// state, the hot keys and the front panel (no window shown yet). Tools and
// tests that drive the system without its event loop start it the same way.
void start_system();
void init_generator();
[[noreturn]] void quit_program();
