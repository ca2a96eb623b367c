// Toolkit speed: a full repaint of a 639 x 335 window with ten buttons and a
// canvas, also with the keyboard-driven arrow shown over it (every drawing
// operation takes the arrow off and puts it back), and a raise of a window
// from behind two others (goal: 2 ms each).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics.h"
#include "pc/boot.h"
#include "xview/xview_private.h"

// Times window repaints and raises on a freshly booted machine without the application's own
// windows. Each benchmark boots through boot_toolkit, builds its windows with xv_create, shows
// them, and then loops over a single toolkit call. Setup stays outside the timed loop, and a
// failed check inside it ends the run with an error instead of reporting a misleading time.
static bool boot_toolkit(bool mouse_driver = true) {
    pc::Settings s = pc::offscreen_settings();
    s.input = "none";
    s.mouse_driver = mouse_driver;
    std::string error;
    if (!pc::boot_machine(s, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    registerfarbgidriver(EGAVGA_driver_far);
    registerfarbgifont(small_font_far);
    xv_initgraph(DETECT, VGA);
    // Forget windows left by an earlier benchmark in this process, so that the new ones start an
    // empty list.
    xv_curwin = xv_last = xv_top = nullptr;
    return true;
}

static void paint(xobject*) {
    // Thirty crossing lines, from (0,0)-(600,300) to (580,0)-(20,300), give the canvas a real
    // drawing load.
    setcolor(YELLOW);
    for (int i = 0; i < 600; i += 20) line(i, 0, 600 - i, 300);
}

static void repaint(benchmark::State& state, bool arrow) {
    // The arrow case boots without a mouse driver, the plain case with one.
    if (!boot_toolkit(!arrow)) {
        state.SkipWithError("machine did not boot");
        return;
    }
    xobject* win = xv_create(XV_WINDOW);
    std::strcpy(win->text, "Graph");
    win->w = 639;
    win->h = 335;
    for (int i = 0; i < 10; ++i) {
        xobject* b = xv_create(XV_BUTTON);
        std::snprintf(b->text, sizeof b->text, "button %d", i);
        // The ten buttons stand at x = 10, 70 and so on to 550, in a row at y = 290, below the
        // 280-row canvas.
        b->x = int16_t(10 + 60 * i);
        b->y = 290;
    }
    xobject* canvas = xv_create(XV_CANVAS);
    canvas->fillh = 0;
    canvas->h = 280;
    canvas->action = paint;
    xv_show(win);
    if (arrow) ms_show();
    for (auto _ : state) {
        xv_draw(win, 0);
        // A repaint that lost the arrow would skip work in later iterations and look faster than
        // it is.
        if (arrow && !ms_visible) {
            state.SkipWithError("the arrow was not given back");
            break;
        }
        benchmark::ClobberMemory();
    }
}

static void BM_RepaintFullWindow(benchmark::State& state) { repaint(state, false); }
static void BM_RepaintUnderTheKeyboardArrow(benchmark::State& state) { repaint(state, true); }
BENCHMARK(BM_RepaintUnderTheKeyboardArrow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintFullWindow)->Unit(benchmark::kMicrosecond);

static void BM_RaiseFromBehindTwo(benchmark::State& state) {
    if (!boot_toolkit()) {
        state.SkipWithError("machine did not boot");
        return;
    }
    // Each window overlaps the next, and the last still ends at (620, 440), inside the 640 x 480
    // screen.
    const int at[3][2] = {{20, 20}, {120, 80}, {220, 140}};
    for (auto& p : at) {
        xobject* w = xv_create(XV_WINDOW);
        w->x = int16_t(p[0]);
        w->y = int16_t(p[1]);
        w->w = 400;
        w->h = 300;
        for (int i = 0; i < 5; ++i) {
            xobject* b = xv_create(XV_BUTTON);
            std::strcpy(b->text, "press");
            b->x = int16_t(10 + 60 * i);
            b->y = 10;
        }
        xv_show(w);
    }
    for (auto _ : state) {
        xv_show(xv_top->wprev);  // the back-most window, behind the other two
        // A refused raise would leave the order unchanged and time nothing useful.
        if (!xv_ok) {
            state.SkipWithError("raise refused");
            break;
        }
    }
}
BENCHMARK(BM_RaiseFromBehindTwo)->Unit(benchmark::kMicrosecond);
