// The graph file loader on any bytes: a refused file changes nothing, an
// accepted one is drawn within the graph buffer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/front_panel.h"
#include "app/generator.h"
#include "app/main.h"
#include "files/graph_file.h"
#include "graphics.h"
#include "measure/graph_window.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "xview/xview.h"

// Writes each input to a file, loads it through graph_load and aborts when the outcome breaks a
// rule, which the fuzzer reports as a crash. graph_file_problem gives the expected verdict on the
// same bytes beforehand. The machine is booted once per process, so graph state carries over from
// one input to the next.
static std::string fuzz_path;

static void start_once() {
    // The path doubles as the started flag, so it is set last, once the machine and the main
    // window are up.
    if (!fuzz_path.empty()) return;
    pc::Settings s = pc::offscreen_settings();
    s.input = "none";
    std::string error;
    if (!pc::boot_machine(s, error)) {
        fprintf(stderr, "fuzz_graph_load: %s\n", error.c_str());
        abort();
    }
    start_system();
    xv_show(main_win);
    fuzz_path = "/tmp/fuzz_graph_load_" + std::to_string(getpid()) + ".vel";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_once();
    FILE* f = fopen(fuzz_path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);

    static uint8_t before[GRAPH_STEPS * GRAPH_CURVES];
    memcpy(before, graph_buf, sizeof before);
    int16_t multi = multi_count, steps = step_count, start = sweep_start, stop = sweep_stop;
    float mult = mult_factor;

    bool accepted = graph_file_problem(data, size) == nullptr;
    bool loaded = graph_load(fuzz_path.c_str());
    if (loaded != accepted) abort();
    if (!loaded) {
        if (memcmp(before, graph_buf, sizeof before) || multi != multi_count || steps != step_count ||
            start != sweep_start || stop != sweep_stop || mult != mult_factor)
            abort();
        return 0;
    }
    if (multi_count < 0 || multi_count > GRAPH_CURVES || step_count < 1 || step_count > GRAPH_STEPS) abort();
    // An accepted file holds the whole buffer after 12 header bytes, so this compare may run only
    // after the verdict above.
    if (memcmp(graph_buf, data + 12, sizeof graph_buf)) abort();
    // Only a stored 0 stands for another factor, 0.5.
    int16_t stored = (int16_t)(data[6] | (data[7] << 8));
    // Low byte first: bytes 6 and 7 of 10 00 hex give 16, and 00 00 gives 0.5.
    if (mult_factor != (stored == 0 ? 0.5f : (float)stored)) abort();
    // Taken from memory, the same bytes give the same state.
    if (!graph_take(data, size) || memcmp(graph_buf, data + 12, sizeof graph_buf)) abort();
    xv_settext(graph_win, graph_title);
    draw_graph();
    return 0;
}
