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
#include "system.h"
#include "xview/xview.h"

static void BM_ReferenceSweep(benchmark::State& state) {
    static bool up = boot_system("loopback");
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
