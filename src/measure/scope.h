// The oscilloscope: the input as a live trace in the Graph window.
#pragma once
#include <cstdint>

extern int16_t scope_delay;     // microseconds between two samples (a countdown of 1 us a unit)
extern int16_t scope_rate;      // milliseconds of pause between two frames
extern int16_t scope_unlocked;  // 1: every frame drawn; 0: only a frame whose last sample changed

// One key of the running oscilloscope: the character read, its name as the
// key help and the man page write it, and what it does (none: it ends the
// oscilloscope).
struct scope_key {
    int key;
    const char* name;
    const char* help;
    void (*action)();
};
extern const scope_key scope_keys[];
extern const int scope_key_count;

void scope();
