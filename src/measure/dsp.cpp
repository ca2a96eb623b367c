#include "measure/dsp.h"

int16_t dsp_dead = 0;

void dsp_write(uint8_t) {}
uint8_t dsp_read() { return 0; }
uint8_t dsp_sample() { return 0x80; }
