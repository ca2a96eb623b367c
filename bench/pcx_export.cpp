// A PCX export of the Graph window: goal under 20 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/front_panel.h"
#include "app/generator.h"
#include "app/main.h"
#include "files/pcx.h"
#include "graphics.h"
#include "measure/graph_window.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "xview/xview.h"

// Times pcx_export on a machine booted offscreen with no input: the graph state is filled by hand
// and drawn once, then the same picture is exported in every iteration, so boot and drawing stay
// outside the timing.
static void BM_PcxExport(benchmark::State& state) {
    pc::Settings s = pc::offscreen_settings();
    s.input = "none";
    std::string error;
    if (!pc::boot_machine(s, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    start_system();
    xv_show(main_win);
    // A busy picture: seven curves over the whole grid.
    multi_count = 7;
    step_count = 999;
    sweep_start = 1;
    sweep_stop = 999;
    // Neighbouring values differ and stay within 140 to 249: i = 0, 1, 2, 3 give 140, 177, 214,
    // 141.
    for (int i = 0; i < GRAPH_STEPS * GRAPH_CURVES; i++) graph_buf[i] = (uint8_t)(140 + (i * 37) % 110);
    xv_settext(graph_win, graph_title);
    draw_graph();
    std::string name = "/tmp/bench_pcx_" + std::to_string(getpid());
    for (auto _ : state) benchmark::DoNotOptimize(pcx_export(name.c_str()));
    remove((name + ".pcx").c_str());
}
BENCHMARK(BM_PcxExport)->Unit(benchmark::kMillisecond);
