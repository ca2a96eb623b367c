// Numbers in seven-segment digits, drawn in the current viewport.
#pragma once
#include <cstdint>

extern int16_t last_len;
extern int16_t second_number;

void draw_number(float first, float second, int colour1, int colour2, int size);
void draw_digits(int row, float value, int colour, int size);
