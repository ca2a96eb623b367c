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
