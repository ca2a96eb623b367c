// Burst mode: the tone keyed on and off until a key is pressed.
#pragma once
#include <cstdint>

struct xobject;

extern int16_t burst_on_time, burst_off_time;  // units of 10 ms

void burst_on_changed(xobject* choice);
void burst_off_changed(xobject* choice);
void burst();
