#include "measure/sweep.h"

int16_t sweep_start = 0, sweep_stop = 0;
int16_t start_set = 0, stop_set = 0;
float sweep_value = 1.0f;
int16_t sweep_delay = 0;
int16_t sweep_base = 0;
int16_t sweep_log = 0;

void sweep_mark_start() {}
void sweep_mark_stop() {}
void sweep_timex_changed(xobject*) {}
void sweep_time_changed(xobject*) {}
void sweep_law_changed(xobject*) {}
void sweep_go() {}
void sweep_go_show() {}
bool sweep_precheck() { return false; }
void sweep_finish() {}
void wait_retrace() {}
