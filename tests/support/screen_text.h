// Text read back from the machine's screen in the 8x8 font the toolkit
// writes with, for tests of what the user sees where.
#pragma once
#include <string>

// The n characters the screen shows from (x, y) in the colour: each 8 x 8
// cell read as the character whose glyph its pixels of that colour draw,
// '?' where none does (a cell with none of them is a blank).
std::string screen_text(int x, int y, int n, int colour);
