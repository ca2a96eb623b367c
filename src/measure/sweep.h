// Frequency sweeps between the start and stop marks.
#pragma once
#include <cstdint>

struct xobject;

extern int16_t sweep_start, sweep_stop;
extern int16_t start_set, stop_set;
extern float sweep_value;
extern int16_t sweep_delay;  // milliseconds of pause per step: the "sweeptime " digit x sweep_base
extern int16_t sweep_base;   // milliseconds per "sweeptime " digit, from "sweeptimex"
extern int16_t sweep_log;

void sweep_mark_start();  // F2, "SWEEP start"
void sweep_mark_stop();   // F3, "SWEEP stop "
void sweep_timex_changed(xobject* choice);
void sweep_time_changed(xobject* choice);
void sweep_law_changed(xobject* choice);
void sweep_go();       // F4, "SWEEP GO"
void sweep_go_show();  // F5, "SGshowfr"
bool sweep_precheck();
void sweep_finish();

// Shared by the measured sweeps.
float fnum_hertz(double fnum);  // an F-number in hertz at the current multiplier
void report_low_memory();       // "te weinig geheugen !! " in the message window
// One step of the law: tune, pause, advance; true when it passed the stop
// mark and restarted at the start mark.
bool sweep_advance();
bool sweep_next();  // the advance alone
void sweep_step();  // sweep_advance, then the chip tuned again
// The start/stop window with both marks in digits, colours 1 and 9; with
// retrace, drawn from the next vertical retrace.
void show_marks(bool retrace);
void sweep_end_state();  // key off, digits green, marks cleared, multiplier free
