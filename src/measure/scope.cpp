// The oscilloscope: 450 input samples per frame drawn as graph 0 in the
// Graph window, until Esc. Its keys are read and consumed; scope_keys
// below is what each does, for the loop and for the key help alike.
#include "measure/scope.h"

#include <conio.h>
#include <dos.h>
#include <graphics.h>

#include <cstdio>

#include "measure/dsp.h"
#include "measure/graph_window.h"
#include "measure/sweep_graph.h"
#include "panel/state.h"
#include "xview/xview.h"

// Fills graph_buf with one frame of input samples at a time and has draw_graph show it, taking at
// most one key between frames. step_count counts the samples as they arrive and then tells
// draw_graph how far to stretch the trace. scope_mode stays set for the whole run, which leaves
// out the axes and frees the bottom row for the status line. A silent DSP ends the loop just as
// Esc does.
int16_t scope_delay = 50;
int16_t scope_rate = 20;
int16_t scope_unlocked = 0;

static const int SCOPE_SAMPLES = 450;
static const int16_t DELAY_START = 50, DELAY_STEP = 10, DELAY_MIN = 0;  // microseconds
static const int16_t RATE_START = 20, RATE_MIN = 5;                     // milliseconds

static void delay_up() { scope_delay += DELAY_STEP; }
static void delay_down() { scope_delay -= DELAY_STEP; }
static void rate_down() { scope_rate -= 1; }
static void rate_up() { scope_rate += 1; }
static void lock_toggle() { scope_unlocked = !scope_unlocked; }

// Esc has no action: it ends the run.
// clang-format off
const scope_key scope_keys[] = {
    {'+',        "+",   "sample delay up by 10",     delay_up},
    {'-',        "-",   "sample delay down by 10",   delay_down},
    {',',        ",",   "display rate down by 1 ms", rate_down},
    {'.',        ".",   "display rate up by 1 ms",   rate_up},
    {'l',        "l",   "lock on / off",             lock_toggle},
    {XV_KEY_ESC, "Esc", "end the oscilloscope",      nullptr},
};
// clang-format on
const int scope_key_count = sizeof scope_keys / sizeof scope_keys[0];

// True for the key that ends the run. Any key not in the table changes
// nothing; the clamps hold whatever the key.
static bool scope_key(int c) {
    for (int i = 0; i < scope_key_count; i++) {
        if (scope_keys[i].key != c) continue;
        if (!scope_keys[i].action) return true;
        scope_keys[i].action();
    }
    if (scope_delay < DELAY_MIN) scope_delay = DELAY_MIN;
    if (scope_rate < RATE_MIN) scope_rate = RATE_MIN;
    return false;
}

static void show_status() {
    char text[40];
    std::snprintf(text, sizeof text, "+/- delay:%d", scope_delay);
    outtextxy(72, 290, text);
    std::snprintf(text, sizeof text, ",/. display rate:%d", scope_rate);
    outtextxy(190, 290, text);
    outtextxy(360, 290, scope_unlocked ? "L lock:off" : "L lock:on");
}

void scope() {
    multi_count = 0;
    scope_delay = DELAY_START;
    scope_rate = RATE_START;
    scope_unlocked = 0;
    xv_settext(graph_win, "SCOPE");
    scope_mode = 1;
    dsp_dead = 0;
    bool first = true;
    uint8_t last = 0;
    for (;;) {
        uint8_t v = 0;
        step_count = 0;
        while (step_count < SCOPE_SAMPLES) {
            int s = dsp_sample();
            if (dsp_dead) break;
            v = (uint8_t)(s / 2 + 128);
            graph_buf[step_count * GRAPH_CURVES] = v;
            delay_us(scope_delay);  // the countdown, 1 us a unit
            step_count++;
        }
        if (dsp_dead) break;
        delay(scope_rate);
        if (first || v != last || scope_unlocked) draw_graph();
        first = false;
        last = v;
        if (kbhit()) {
            int c = getch();
            if (scope_key(c)) break;
            draw_graph();
        }
        show_status();
    }
    scope_mode = 0;
    if (dsp_dead) {
        if (step_count < 1) step_count = 1;
        dsp_report_dead();
    }
}
