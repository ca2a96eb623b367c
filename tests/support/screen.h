// The machine's screen as tests look at it: what the toolkit's own tests
// and the booted system's tests read back.
#pragma once
#include <cstdint>
#include <vector>

// Colour index of a screen pixel.
int screen_pixel(int x, int y);
// The whole screen's colour indices, row by row.
std::vector<uint8_t> screen_copy();
