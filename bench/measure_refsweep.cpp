// F7 on a headless machine: 998 measured steps through the loopback.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/front_panel.h"
#include "app/generator.h"
#include "graphics.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "xview/xview.h"

static bool boot_system() {
    pc::Settings s = pc::offscreen_settings();
    s.input = "loopback";
    std::string error;
    if (!pc::boot_machine(s, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    start_system();
    xv_show(main_win);
    return true;
}

static void BM_ReferenceSweep(benchmark::State& state) {
    static bool up = boot_system();
    if (!up) {
        state.SkipWithError("machine did not boot");
        return;
    }
    sweep_delay = 1;  // the start-up pause per step
    for (auto _ : state) {
        ref_cor_sweep();
        benchmark::DoNotOptimize(cor_table[500]);
    }
}
BENCHMARK(BM_ReferenceSweep)->Unit(benchmark::kMillisecond);
