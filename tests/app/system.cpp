/*
 * Boots the offscreen machine in-process for tests, returns the generator to its start-up values
 * between them, and runs the real program headless on a script. While a trace is on, port accesses
 * go through one callback into a shared list, from which register writes and sample commands are
 * then picked out. Switching the trace either way empties that list, so results must be read
 * before trace_writes(false).
 */
#include "system.h"
#include "support.h"


#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/front_panel.h"
#include "app/generator.h"
#include "app/hot_keys.h"
#include "app/seven_segment.h"
#include "graphics.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "xview/xview.h"

bool start_system(std::string& error)
{
    // The first call's outcome is kept, so later calls never boot again and repeat a failure with
    // its reason.
    static int state = 0;   // 0 not yet, 1 up, 2 failed
    static std::string failure;
    if (state) {
        error = failure;
        return state == 1;
    }
    pc::Settings s = pc::offscreen_settings();
    if (!pc::boot_machine(s, failure)) {
        state = 2;
        error = failure;
        return false;
    }
    start_system();
    xv_show(main_win);
    state = 1;
    return true;
}

void restart_generator()
{
    freq_number = START_FNUM;
    base_freq = START_FREQ;
    fs_step = 1.0f;
    mult_item = mult_prev = 2;
    mult_factor = 1.0f;
    mult_free = 1;
    freq_color = 10;
    car_atten = mod_atten = 0;
    tone_on = 0;
    fs_choice->sel = 1;
    mult_choice->sel = 2;
    wave_choice->sel = 1;
    init_generator();
    xv_close(freq_win);
    xv_close(atten_win);
    xv_show(main_win);
}

static std::vector<std::pair<bool, std::pair<uint16_t, uint8_t>>> accesses;
static void record(uint64_t, bool write, uint16_t port, uint8_t value) { accesses.push_back({write, {port, value}}); }

void trace_writes(bool on)
{
    accesses.clear();
    pc::bus::set_trace(on ? record : nullptr);
}

std::vector<std::pair<int, int>> register_writes()
{
    std::vector<std::pair<int, int>> w;
    // An index written to 0x388 stays in force for the data writes to 0x389 that follow: 0xB0 then
    // 0x31 gives the pair (0xB0, 0x31). Data before the first index is paired with -1.
    int reg = -1;
    for (const auto& a : accesses) {
        if (!a.first) continue;
        if (a.second.first == 0x388) reg = a.second.second;
        if (a.second.first == 0x389) w.push_back({reg, a.second.second});
    }
    return w;
}

int dsp_sample_count()
{
    int n = 0;
    for (const auto& a : accesses) n += a.first && a.second.first == 0x22C && a.second.second == 0x20;
    return n;
}

int screen_pixel(int x, int y) { return pc::screen::framebuffer()[y * pc::screen::WIDTH + x]; }

run_result run_velatone(const char* name, const std::string& script, std::string& dir,
                        const std::vector<std::string>& env)
{
    dir = std::string(BUILD_DIR) + "/tests/app/run_" + name;
    // Files of an earlier run must not pass for results of this one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    run_result r;
    r.status = run_headless(dir, script, env);
    r.stderr_text = read_file_text(dir + "/stderr.txt");
    return r;
}

bool read_png(const std::string& path, rgb_image& out)
{
    return read_png_rgb(path, out.w, out.h, out.rgb);
}

double level_db(const recording& r, size_t from, size_t to)
{
    to = std::min(to, r.samples.size());
    double sum = 0;
    for (size_t i = from; i < to; i++) sum += (double)r.samples[i] * r.samples[i];
    double rms = std::sqrt(sum / (double)std::max<size_t>(1, to - from));
    // The floor keeps log10 off zero: silence or an empty range gives about -270 dB, while a
    // steady 3277 gives -20.
    return 20.0 * std::log10(std::max(rms, 1e-9) / 32768.0);
}
