// The cost of what the user does most: a FREQ key (two register writes and
// the digits redrawn) and a level key (the voice reloaded), in wall time;
// the machine time of a register write is reported alongside.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/front_panel.h"
#include "app/generator.h"
#include "panel/seven_segment.h"
#include "fm/fm.h"
#include "graphics.h"
#include "pc/boot.h"
#include "system.h"
#include "pc/machine.h"
#include "xview/xview.h"

static void BM_FreqUpDown(benchmark::State& state) {
    static bool up = boot_system();
    if (!up) {
        state.SkipWithError("machine did not boot");
        return;
    }
    for (auto _ : state) {
        freq_up();
        freq_down();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FreqUpDown);

static void BM_LevelStep(benchmark::State& state) {
    static bool up = boot_system();
    if (!up) {
        state.SkipWithError("machine did not boot");
        return;
    }
    for (auto _ : state) {
        level_minus();
        level_plus();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_LevelStep);

static void BM_DrawNumberSize2(benchmark::State& state) {
    static bool up = boot_system();
    if (!up) {
        state.SkipWithError("machine did not boot");
        return;
    }
    setviewport(0, 0, 639, 479, 1);
    float v = 440.0f;
    for (auto _ : state) {
        draw_number(v, 0.0f, 12, 0, 2);
        v = v == 440.0f ? 441.0f : 440.0f;
    }
}
BENCHMARK(BM_DrawNumberSize2);

static void BM_RegisterWriteMachineTime(benchmark::State& state) {
    static bool up = boot_system();
    if (!up) {
        state.SkipWithError("machine did not boot");
        return;
    }
    uint64_t t0 = pc::clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        fm_write(0xA0, 0x41);
        n++;
    }
    state.counters["machine_us_per_write"] = (double)(pc::clock::now() - t0) / (double)n;
}
BENCHMARK(BM_RegisterWriteMachineTime);
