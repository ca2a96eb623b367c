/*
 * Runs the program headless in a directory of its own and turns its screenshots into indices of
 * the 16 standard colours. Tests can then ask for a colour by number, and find_canvas can locate
 * the Graph window by its yellow axes.
 */
#include "run.h"
#include "support.h"


#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

std::string scenario_dir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(BUILD_DIR) / "tests-measure-scenario" / name;
    // Files left by an earlier run must not pass for output of this one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string read_text(const std::string& path) { return read_file_text(path); }

int run_velatone(const std::string& dir, const std::string& script, const std::vector<std::string>& env) {
    return run_headless(dir, script, env);
}

static const uint8_t standard[16][3] = {
    {0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},    {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

static uint8_t nearest(const uint8_t* c) {
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 16; i++) {
        int d = 0;
        for (int k = 0; k < 3; k++) d += (c[k] - standard[i][k]) * (c[k] - standard[i][k]);
        // The distance is the squared RGB difference, and on a tie the lower index stays. For
        // example, (100, 100, 100) is 3 * 15 * 15 = 675 from entry 8 and becomes 8.
        if (d < best_d) best = i, best_d = d;
    }
    return (uint8_t)best;
}

bool read_shot(const std::string& path, shot& out) {
    std::vector<uint8_t> rgb;
    if (!read_png_rgb(path, out.w, out.h, rgb)) return false;
    out.px.resize((size_t)out.w * out.h);
    for (size_t i = 0; i < out.px.size(); i++) out.px[i] = nearest(&rgb[i * 3]);
    return true;
}

// The amplitude axis runs in yellow from canvas (22, 0) to (22, 290) and
// meets the frequency axis at (22, 280).
bool find_canvas(const shot& s, int& ox, int& oy) {
    for (int x = 0; x < s.w; x++)
        for (int y = 0; y + 290 < s.h; y++) {
            // Only the top pixel of a yellow run starts a measurement. In row 0 the pixel above
            // reads as -1, so an axis touching the screen's edge still counts.
            if (s.at(x, y) != 14 || s.at(x, y - 1) == 14) continue;
            int run = 0;
            while (s.at(x, y + run) == 14) run++;
            if (run >= 280 && s.at(x + 100, y + 280) == 14 && s.at(x - 12, y + 280) == 14) {
                ox = x - 22;
                oy = y;
                return true;
            }
        }
    return false;
}
