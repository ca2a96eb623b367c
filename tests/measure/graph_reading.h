// Reading what the measuring scenarios leave: the Graph window and the
// numbers it draws, found in a screenshot; a saved graph file; and the key
// scripts that tune the generator and save a graph.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct rgb_image;

// The Graph window canvas in a shot, found by its axes: the screen
// position of canvas pixel (0, 0).
bool find_canvas(const rgb_image& s, int& ox, int& oy);

// The number drawn in seven-segment digits of the colour, at digit size s,
// inside the screen rectangle; empty when none is found.
std::string read_digits(const rgb_image& sh, int x1, int y1, int x2, int y2, int colour, int s);

// The frequency the chip plays for an F-number at a multiplier factor:
// block item - 1 over the frequency multiple 4, at the chip's 49716 Hz.
double played_hz(int fnum, double factor);

// Keys that move the generator's base frequency from base to target with
// the FREQ keys (FS taken from "1" to "100", "10" and back to "1").
std::string freq_keys(int& base, int target);
// The Graph window's "S" with the file name, then the pointer out of the way.
std::string save_graph_keys(const std::string& name);
