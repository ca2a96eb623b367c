// The system started in-process on an offscreen machine, as program_main
// starts it but without the banner and the event loop; and the real
// program run headless with a script.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support.h"

// Boots once per test program; false with the reason.
bool start_system(std::string& error);
// Puts the generator and its choices back into their start-up state.
void restart_generator();
// Register writes (index, value) since the last trace_writes(true).
void trace_writes(bool on);
std::vector<std::pair<int, int>> register_writes();
// Direct ADC commands (0x20 to 0x22C) since the last trace_writes(true).
int dsp_sample_count();
// Colour index of a screen pixel.
int screen_pixel(int x, int y);

struct run_result {
    int status;
    std::string stderr_text;
};
// Runs velatone in a fresh directory under the build tree with the script;
// env adds "NAME=value" settings. The directory is returned in dir.
run_result run_velatone(const char* name, const std::string& script, std::string& dir,
                        const std::vector<std::string>& env = {});

struct rgb_image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const
    {
        const uint8_t* p = &rgb[((size_t)y * w + x) * 3];
        return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
    }
};
bool read_png(const std::string& path, rgb_image& out);

// Over samples [from, to): the RMS level in dB relative to full scale.
double level_db(const recording& r, size_t from, size_t to);
