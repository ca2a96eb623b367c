// Sound Blaster DSP at 0x220, polled in direct mode.
#pragma once
#include <cstdint>

void dsp_write(uint8_t byte);
uint8_t dsp_read();
uint8_t dsp_sample();
// Waits about us microseconds between conversions: one status read costs
// one bus cycle, and no byte is waiting after a completed dsp_read.
void dsp_idle(int us);
// Set when a poll gave up because the DSP never answered (no card); the
// callers then end their run as if a key had been pressed.
extern int16_t dsp_dead;
// Polls of a status port before a poll gives up: 100 ms at 1 us each.
enum { DSP_POLL_LIMIT = 100000 };
// "no DSP input !!" in the message window for two seconds.
void dsp_report_dead();
