// The Graph window's paint routine with seven full MultiGraph curves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/front_panel.h"
#include "app/generator.h"
#include "graphics.h"
#include "measure/graph_window.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "system.h"
#include "xview/xview.h"

// Times draw_graph on seven curves of synthetic data. The machine boots once with a silent input,
// and the buffer, counts and sweep limits are set before the loop, so only the drawing is
// measured.
static void BM_DrawSevenCurves(benchmark::State& state) {
    static bool up = boot_system("silence");
    if (!up) {
        state.SkipWithError("machine did not boot");
        return;
    }
    // Curves are interleaved by step, and 160 ± 60 stays within a byte.
    for (int s = 0; s < GRAPH_STEPS; s++)
        for (int g = 0; g < GRAPH_CURVES; g++)
            graph_buf[s * GRAPH_CURVES + g] = (uint8_t)(160 + 60 * std::sin(s * 0.02 + g));
    step_count = 999;
    multi_count = 7;
    sweep_start = 1;
    sweep_stop = 999;
    xv_show(graph_win);
    for (auto _ : state) draw_graph();
}
BENCHMARK(BM_DrawSevenCurves)->Unit(benchmark::kMillisecond);
