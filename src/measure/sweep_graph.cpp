// Measured sweeps: the input's peak at every step into graph_buf, drawn
// live in the SweepGraf window; MultiGraph; the reference correction sweep.
//
// graph_buf layout: 1000 steps x 7 graphs, step s of graph g at s * 7 + g.
// Graph slots: F10 and the oscilloscope write graph 0, MultiGraph graph
// multi_count (then counts up), F7 graph multi_count (no count).
#include "measure/sweep_graph.h"

#include <conio.h>
#include <dos.h>
#include <graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/front_panel.h"
#include "app/generator.h"
#include "fm/fm.h"
#include "measure/dsp.h"
#include "measure/sweep.h"
#include "xview/xview.h"

uint8_t graph_buf[GRAPH_STEPS * GRAPH_CURVES] = {};
int16_t step_count = 1;
int16_t multi_count = 0;
float cor_table[GRAPH_STEPS] = {};
int16_t cor_on = 0;
int16_t cor_index = 0;
int16_t peak_ring[10] = {};
int16_t peak_pos = 0;
float plot_x = 0;
float plot_scale = 0;
char sweepgraf_title[12] = "SweepGraf";

// Until a reference sweep, every factor is 1.0: correction changes nothing.
static const bool cor_table_ready = [] {
    for (float& c : cor_table) c = 1.0f;
    return true;
}();

static const int PLOT_WIDTH = 435;
static const int PLOT_ORIGIN_Y = 126;
static const int LIVE_COLOR = 9;
static const int REF_FIRST = 1, REF_LAST = 999;
// cor_table holds one factor per F-number at the top multiplier factor.
static const double COR_FACTOR = 32.0;
static const int FILTER_ABOVE = 5, FILTER_BELOW = 3;
static const int FILTER_FROM_STEP = 11;

static void count_step() {
    step_count++;
    if (step_count > GRAPH_STEPS - 1) step_count = 1;
}

static void start_live_plot(int colour) {
    xv_show(sgraf_win);
    clearviewport();
    setcolor(colour);
    moveto(0, PLOT_ORIGIN_Y);
}

static bool cor_entry_below(int index, int f) { return index / (double)fnum_per_hz * COR_FACTOR < f; }

// The first table entry whose frequency reaches f, searched from where the
// last lookup stood in either direction, so downward sweeps are corrected
// step by step too.
static void cor_lookup(int f) {
    if (cor_index < 0) cor_index = 0;
    if (cor_index > GRAPH_STEPS - 1) cor_index = GRAPH_STEPS - 1;
    while (cor_index < GRAPH_STEPS - 1 && cor_entry_below(cor_index, f)) cor_index++;
    while (cor_index > 0 && !cor_entry_below(cor_index - 1, f)) cor_index--;
}

uint8_t measure_step(int number) {
    int f = (int)(number / (double)fnum_per_hz * mult_factor);
    int n = f < 100 ? 500 : f < 500 ? 300 : 50;
    int peak = 0;
    for (int k = 0; k < n && !dsp_dead; k++) {
        int s = dsp_sample();
        if (s > peak) peak = s;
    }
    if (cor_on) {
        cor_lookup(f);
        peak = (uint8_t)(int)(peak * (double)cor_table[cor_index]);
    }
    peak_ring[peak_pos] = (int16_t)peak;
    int sum = 0;
    for (int16_t v : peak_ring) sum += v;
    int avg = sum / 10;
    if (step_count > FILTER_FROM_STEP && (peak > avg + FILTER_ABOVE || peak < avg - FILTER_BELOW))
        peak = (uint8_t)avg;
    if (plot_x <= PLOT_WIDTH) {
        lineto((int)plot_x, 255 - peak);
        peak_pos = (int16_t)((peak_pos + 1) % 10);
    }
    return (uint8_t)peak;
}

static void open_sweep_windows() {
    sweep_value = sweep_start;
    fm_set_fnum(1, (int)sweep_value);
    plot_x = 0;
    plot_scale = (float)(PLOT_WIDTH / (double)std::abs(sweep_start - sweep_stop));
    fm_key_on(1);
    xv_close(freq_win);
    show_marks(true);
}

static void end_measured_sweep() {
    cor_index = 1;
    sweep_end_state();
    xv_close(ss_win);
    if (dsp_dead) dsp_report_dead();
}

static void single_graph_sweep() {
    if (!sweep_precheck()) return;
    multi_count = 0;
    step_count = 0;
    xv_close(graph_win);
    xv_settext(sgraf_win, sweepgraf_title);
    open_sweep_windows();
    start_live_plot(LIVE_COLOR);
    dsp_dead = 0;
    do {
        if (sweep_advance()) {
            cor_index = 1;
            step_count = 1;
            xv_show(sgraf_win);
            clearviewport();
            moveto(0, PLOT_ORIGIN_Y);
        }
        fm_set_fnum(1, (int)sweep_value);
        plot_x = std::fabs(sweep_value - sweep_start) * plot_scale;
        graph_buf[step_count * GRAPH_CURVES] = measure_step((int)sweep_value);
        count_step();
    } while (!kbhit() && !dsp_dead);
    end_measured_sweep();
}

void sweep_graf() {
    multi_count = 0;
    std::strcpy(sweepgraf_title, "SweepGraf");
    single_graph_sweep();
}

static void multigraph_sweep() {
    if (!sweep_precheck()) return;
    step_count = 0;
    xv_close(graph_win);
    open_sweep_windows();
    bool up = sweep_start < sweep_stop;
    dsp_dead = 0;
    do {
        start_live_plot(multi_count + 9);
        step_count = 0;
        cor_index = 1;
        sweep_value = sweep_start;
        while (!dsp_dead && (up ? sweep_value <= sweep_stop : sweep_value >= sweep_stop)) {
            fm_set_fnum(1, (int)sweep_value);
            delay(sweep_delay);
            plot_x = std::fabs(sweep_value - sweep_start) * plot_scale;
            graph_buf[step_count * GRAPH_CURVES + multi_count] = measure_step((int)sweep_value);
            count_step();
            sweep_value += up ? 1 : -1;
        }
    } while (!kbhit() && !dsp_dead);
    end_measured_sweep();
}

void multi_graph() {
    if (sweep_start == sweep_stop) return;
    if (multi_count >= GRAPH_CURVES) multi_count = 0;
    std::snprintf(sweepgraf_title, sizeof sweepgraf_title, "Sweep %d", std::clamp(multi_count + 1, 1, (int)GRAPH_CURVES));
    xv_settext(sgraf_win, sweepgraf_title);
    multigraph_sweep();
    multi_count++;
}

void reset_multi_graph() { multi_count = 0; }

static void select_gracor(int sel) {
    gracor_choice->sel = (int16_t)sel;
    if (gracor_choice->action) gracor_choice->action(gracor_choice);
    else gracor_changed(gracor_choice);
}

void ref_cor_sweep() {
    if (memory_low()) {
        report_low_memory();
        return;
    }
    sweep_start = REF_FIRST;
    sweep_value = 1.0f;
    sweep_stop = REF_LAST;
    step_count = 1;
    select_gracor(1);
    char title[XV_TEXTLEN];
    std::snprintf(title, sizeof title, "%s", main_win->text);
    xv_settext(main_win, title);
    xv_draw(gracor_choice, 1);
    fm_set_block(1, 7);
    // After seven MultiGraph curves there is no slot 7: byte 7 of a step is
    // graph 0 of the next one, and the reference would smear itself over the
    // first curve one step off. It takes graph 0 instead, the slot the next
    // MultiGraph wraps to.
    int slot = multi_count < GRAPH_CURVES ? multi_count : 0;
    step_count = 0;
    plot_x = 0;
    plot_scale = (float)(PLOT_WIDTH / 998.0);
    fm_key_on(1);
    xv_close(freq_win);
    start_live_plot(LIVE_COLOR);
    dsp_dead = 0;
    while (sweep_value != REF_LAST && !dsp_dead) {
        fm_set_fnum(1, (int)sweep_value);
        delay(sweep_delay);
        plot_x = std::fabs(sweep_value - 1) * plot_scale;
        graph_buf[step_count * GRAPH_CURVES + slot] = measure_step((int)sweep_value);
        count_step();
        sweep_value += 1;
    }
    sweep_end_state();
    xv_close(ss_win);
    if (dsp_dead) {
        // A reference of nothing would turn every factor into garbage.
        fm_set_fnum(1, freq_number);
        fm_set_block(1, mult_item);
        dsp_report_dead();
        return;
    }
    // Alt-F can take any shown frequency, up to F-number 1023 at x32: keep
    // the reference byte inside the buffer.
    int r = (int)(ref_freq / COR_FACTOR * fnum_per_hz);
    if (r < 0) r = 0;
    if (r > GRAPH_STEPS - 1) r = GRAPH_STEPS - 1;
    float ref = graph_buf[r * GRAPH_CURVES + slot];
    for (int i = 1; i <= 998; i++) {
        int e = graph_buf[i * GRAPH_CURVES + slot];
        if (e == 0) e = 1;
        cor_table[i] = ref / (float)e;
    }
    fm_set_fnum(1, freq_number);
    fm_set_block(1, mult_item);
}

void gracor_changed(xobject* choice) { cor_on = choice->sel == 1 ? 0 : 1; }

void cor_toggle() {
    gracor_choice->sel = cor_on ? 1 : 2;
    // The front window goes to the back, as F8 does.
    xv_cycle();
    if (gracor_choice->action) gracor_choice->action(gracor_choice);
    else gracor_changed(gracor_choice);
    xv_draw(gracor_choice, 1);
}
