// F7 on a headless machine: 998 measured steps through the loopback; and a
// MultiGraph pass of low tones, whose steps span 1.1 periods each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/front_panel.h"
#include "app/generator.h"
#include "graphics.h"
#include "pc/machine.h"
#include <conio.h>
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
    uint64_t machine_us = 0;
    for (auto _ : state) {
        uint64_t t0 = pc::clock::now();
        ref_cor_sweep();
        machine_us += pc::clock::now() - t0;
        benchmark::DoNotOptimize(cor_table[500]);
    }
    state.counters["machine_s"] = machine_us / 1e6 / state.iterations();
}
BENCHMARK(BM_ReferenceSweep)->Unit(benchmark::kMillisecond);

// x0.5 from 13.3 Hz to 300 Hz, 756 steps: about 19 s of machine time.
static void BM_LowTonePass(benchmark::State& state) {
    static bool up = boot_system("loopback");
    if (!up) {
        state.SkipWithError("machine did not boot");
        return;
    }
    sweep_delay = 1;
    mult_factor = 0.5f;
    mult_item = 1;
    for (auto _ : state) {
        sweep_start = 35;
        sweep_stop = 790;
        multi_count = 0;
        pc::keyboard::push(0x3920);  // ends MultiGraph after its first pass
        multi_graph();
        while (kbhit()) getch();
        benchmark::DoNotOptimize(graph_buf[700 * 7]);
    }
    mult_factor = 1.0f;
    mult_item = 2;
}
BENCHMARK(BM_LowTonePass)->Unit(benchmark::kMillisecond);
