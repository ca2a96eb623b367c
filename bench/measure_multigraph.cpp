// A MultiGraph pass through a cable at the default dwell (1 ms), as the
// user runs one: x32 over the whole audio range, x4 over the middle, x0.5
// over the low tones. Built the same in an older tree, it measures the
// older method side by side; machine_s is the machine time the pass took.
#include <benchmark/benchmark.h>

#include <conio.h>

#include "app/front_panel.h"
#include "app/generator.h"
#include "fm/fm.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "pc/machine.h"
#include "system.h"

static void BM_MultiGraphPass(benchmark::State& state) {
    static bool up = boot_system("loopback");
    if (!up) {
        state.SkipWithError("machine did not boot");
        return;
    }
    static const float factors[] = {0.5f, 1, 2, 4, 8, 16, 32};
    int item = (int)state.range(0);
    sweep_delay = 1;  // the start-up dwell
    mult_item = (int16_t)item;
    mult_factor = factors[item - 1];
    fm_set_block(1, item);
    uint64_t machine_us = 0;
    for (auto _ : state) {
        sweep_start = (int16_t)state.range(1);
        sweep_stop = (int16_t)state.range(2);
        multi_count = 0;
        pc::keyboard::push(0x3920);  // ends MultiGraph after its first pass
        uint64_t t0 = pc::clock::now();
        multi_graph();
        machine_us += pc::clock::now() - t0;
        while (kbhit()) getch();
        benchmark::DoNotOptimize(graph_buf[100 * 7]);
    }
    state.counters["machine_s"] = machine_us / 1e6 / state.iterations();
    mult_item = 2;
    mult_factor = 1;
}
// multiplier item, first and last F-number
BENCHMARK(BM_MultiGraphPass)
    ->Args({7, 1, 823})    // x32: 24 Hz to 20 kHz
    ->Args({4, 66, 1000})  // x4: 200 Hz to 3 kHz
    ->Args({1, 53, 1000})  // x0.5: 20 Hz to 379 Hz
    ->Unit(benchmark::kMillisecond);
