// Frequency sweeps between the start and stop marks.
#pragma once
#include <cstdint>

struct xobject;

extern int16_t sweep_start, sweep_stop;
extern int16_t start_set, stop_set;
extern float sweep_value;
extern int16_t sweep_delay;
extern int16_t sweep_base;
extern int16_t sweep_log;

void sweep_mark_start();                 // F2, "SWEEP start"
void sweep_mark_stop();                  // F3, "SWEEP stop "
void sweep_timex_changed(xobject* choice);
void sweep_time_changed(xobject* choice);
void sweep_law_changed(xobject* choice);
void sweep_go();                         // F4, "SWEEP GO"
void sweep_go_show();                    // F5, "SGshowfr"
bool sweep_precheck();
void sweep_finish();
void wait_retrace();
