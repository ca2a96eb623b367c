// Sound Blaster DSP at 0x220, polled in direct mode.
#pragma once
#include <cstdint>

void dsp_write(uint8_t byte);
uint8_t dsp_read();
uint8_t dsp_sample();
// Set when a poll gave up because the DSP never answered (no card); the
// callers then end their run as if a key had been pressed.
extern int16_t dsp_dead;
