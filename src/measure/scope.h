// The oscilloscope: the input as a live trace in the Graph window.
#pragma once
#include <cstdint>

extern int16_t scope_delay;
extern int16_t scope_rate;
extern int16_t scope_unlocked;

void scope();
