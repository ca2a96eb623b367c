// The real program, headless with a script, and the pictures it writes as
// palette indices.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A fresh empty directory under the build tree.
std::string scenario_dir(const std::string& name);
std::string read_text(const std::string& path);
// Runs the program in dir with the script text and extra NAME=value
// settings; the exit status, or -1.
int run_velatone(const std::string& dir, const std::string& script, const std::vector<std::string>& env = {});

// A screenshot with each pixel mapped to the nearest of the 16 standard colours.
struct shot {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    int at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? -1 : px[(size_t)y * w + x]; }
};
bool read_shot(const std::string& path, shot& out);

// The Graph window canvas in a shot, found by its axes: the screen
// position of canvas pixel (0, 0).
bool find_canvas(const shot& s, int& ox, int& oy);

// The number drawn in seven-segment digits of the colour, at digit size s,
// inside the screen rectangle; empty when none is found.
std::string read_digits(const shot& sh, int x1, int y1, int x2, int y2, int colour, int s);

// A saved graph file: the counters, the multiplier code, the marks and
// graph g at step i.
struct vel_file {
    int multi = 0, steps = 0, mult = 0, stop = 0, start = 0;
    std::vector<uint8_t> buf;
    int at(int step, int g = 0) const { return buf[(size_t)step * 7 + g]; }
};
bool read_vel(const std::string& path, vel_file& out);
// The frequency the chip plays for an F-number at a multiplier factor:
// block item - 1 over the frequency multiple 4, at the chip's 49716 Hz.
double played_hz(int fnum, double factor);

// Keys that move the generator's base frequency from base to target with
// the FREQ keys (FS taken from "1" to "100", "10" and back to "1").
std::string freq_keys(int& base, int target);
// The Graph window's "S" with the file name, then the pointer out of the way.
std::string save_graph_keys(const std::string& name);
