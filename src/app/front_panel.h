// The front panel: twelve windows and their children, built once.
#pragma once
#include <cstdint>

struct xobject;

extern xobject *msg_win, *msg_panel;            // "help..help"
extern xobject *err_win, *err_panel;            // "error"
extern xobject *help_win, *help_panel;          // "help"
extern xobject *freq_win, *freq_canvas;         // "frequency"
extern xobject *sgraf_win, *sgraf_canvas;       // SweepGraf
extern xobject *graph_win, *graph_canvas;       // Graph
extern xobject *title_win, *title_field;        // "graph title text"
extern xobject *pcx_win, *pcx_field;            // "pcx filename"
extern xobject *save_win, *save_field;          // "save filename"
extern xobject *ss_win, *ss_canvas;             // "start/stop"
extern xobject *atten_win, *atten_canvas;       // "attenuation in dB"
extern xobject *main_win;                       // "Velatone 1.43"

// Choices of the main window whose sel other parts read or set.
extern xobject *law_choice, *wave_choice, *timex_choice, *time_choice;
extern xobject *mult_choice, *fs_choice, *gracor_choice;
extern xobject *burst_on_choice, *burst_off_choice;

extern int16_t help_filled;

extern const char banner_text[];   // "Velatone 1.43"
extern const char keys_help[];     // the keys, for --help

void build_front_panel();
void show_help();
