// The shared state's definitions, in their start-up values.
#include "panel/state.h"
#include <dos.h>

// Truncation to a whole F-number puts the start-up tone at, or slightly below, the 440 Hz kept in
// base_freq.
int16_t freq_number = START_FNUM;
float base_freq = START_FREQ;
float fs_step = 1.0f;
// Item and factor belong together: fnum_per_hz is defined for item 2, so its factor is 1 and
// shown_frequency reduces to freq_number / fnum_per_hz.
int16_t mult_item = 2;
float mult_factor = 1.0f;
int16_t mult_prev = 2;
int16_t mult_free = 1;
int16_t freq_color = FREQ_COLOR_OFF;
int16_t digit_size = 2;
int16_t car_atten = 0, mod_atten = 0;
int16_t tone_on = 0;
float ref_freq = 500.0f;
fm_voice tone_voice = {};

const char freq_title[] = "frequency";
const char atten_title[] = "attenuation in dB";

static const unsigned long LOW_MEMORY = 30000;

float shown_frequency() { return (float)((double)freq_number / (double)fnum_per_hz * (double)mult_factor); }

// The bound itself counts as low: 30000 bytes free gives true, 30001 gives false. The heap is
// asked again on each call, so the answer can change between two calls.
bool memory_low() { return coreleft() <= LOW_MEMORY; }

// The handles stay null until the front panel has created its windows.
xobject *msg_win = nullptr, *msg_panel = nullptr;
xobject *err_win = nullptr, *err_panel = nullptr;
xobject *help_win = nullptr, *help_panel = nullptr;
xobject *freq_win = nullptr, *freq_canvas = nullptr;
xobject *sgraf_win = nullptr, *sgraf_canvas = nullptr;
xobject *graph_win = nullptr, *graph_canvas = nullptr;
xobject *title_win = nullptr, *title_field = nullptr;
xobject *pcx_win = nullptr, *pcx_field = nullptr;
xobject *save_win = nullptr, *save_field = nullptr;
xobject *ss_win = nullptr, *ss_canvas = nullptr;
xobject *atten_win = nullptr, *atten_canvas = nullptr;
xobject* main_win = nullptr;

xobject *law_choice = nullptr, *wave_choice = nullptr, *timex_choice = nullptr, *time_choice = nullptr;
xobject *mult_choice = nullptr, *fs_choice = nullptr, *gracor_choice = nullptr;
xobject *burst_on_choice = nullptr, *burst_off_choice = nullptr;
