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

#include "fm/fm.h"
#include "measure/dsp.h"
#include "measure/sweep.h"
#include "panel/state.h"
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

void cor_reset() {
    for (float& c : cor_table) c = 1.0f;
}

// Neutral from the first use too, for tools and tests that skip start-up.
static const bool cor_table_ready = (cor_reset(), true);

static const int PLOT_WIDTH = 435;
static const int PLOT_ORIGIN_Y = 126;
static const int LIVE_COLOR = 9;
static const int REF_FIRST = 1, REF_LAST = 999;
// cor_table holds one factor per F-number at the top multiplier factor.
static const double COR_FACTOR = 32.0;
static const int FILTER_ABOVE = 5, FILTER_BELOW = 3;
static const int FILTER_FROM_STEP = 11;

// The step about to be written; a pass longer than the buffer goes on at
// step 1, so a pass that fits keeps all of its steps.
static int step_slot() {
    if (step_count > GRAPH_STEPS - 1) step_count = 1;
    return step_count;
}

static void start_live_plot(int colour) {
    xv_show(sgraf_win);
    clearviewport();
    setcolor(colour);
    moveto(0, PLOT_ORIGIN_Y);
}

// Direct-mode sampling pace, taken at its fastest (a 45 us conversion), so
// that a step's samples never span less time than the tone needs.
static const double DSP_PACE_HZ = 1e6 / 45.0;
static const double MIN_PERIODS = 1.25;
static const int DSP_SILENCE = 128;
// The factor the chip plays at while a step is measured, when it differs
// from mult_factor (the reference sweep plays block 7); 0: mult_factor.
static double played_factor = 0;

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

// The table's count, or more where it spans less than 1.25 periods of the
// tone played: the peak of part of a period is not the tone's amplitude.
static int sample_count(int number, int f) {
    int n = f < 100 ? 500 : f < 500 ? 300 : 50;
    double played = number / (double)fnum_per_hz * (played_factor > 0 ? played_factor : mult_factor);
    if (played > 0) {
        double need = std::ceil(MIN_PERIODS * DSP_PACE_HZ / played);
        if (need > n) n = (int)std::min(need, 1e7);
    }
    return n;
}

uint8_t measure_step(int number) {
    int f = (int)(number / (double)fnum_per_hz * mult_factor);
    int n = sample_count(number, f);
    int peak = 0;
    for (int k = 0; k < n && !dsp_dead; k++) {
        int s = dsp_sample();
        if (s > peak) peak = s;
    }
    if (cor_on) {
        // The factor scales the swing above silence; a reading past the
        // 8-bit range is held at its end rather than wrapped.
        cor_lookup(f);
        double v = DSP_SILENCE + (peak - DSP_SILENCE) * (double)cor_table[cor_index];
        peak = (int)std::clamp(v, 0.0, 255.0);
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
    // Each F-number is measured after its own pause and stored at its own
    // step, so every pass, the first too, draws on the axis.
    do {
        fm_set_fnum(1, (int)sweep_value);
        delay(sweep_delay);
        plot_x = std::fabs(sweep_value - sweep_start) * plot_scale;
        int slot = step_slot();
        graph_buf[slot * GRAPH_CURVES] = measure_step((int)sweep_value);
        step_count++;
        if (sweep_next()) {
            cor_index = 1;
            step_count = 0;
            xv_show(sgraf_win);
            clearviewport();
            moveto(0, PLOT_ORIGIN_Y);
        }
        fm_set_fnum(1, (int)sweep_value);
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
            int at = step_slot();
            graph_buf[at * GRAPH_CURVES + multi_count] = measure_step((int)sweep_value);
            step_count++;
            sweep_value += up ? 1 : -1;
        }
    } while (!kbhit() && !dsp_dead);
    end_measured_sweep();
}

void multi_graph() {
    if (sweep_start == sweep_stop) return;
    if (multi_count >= GRAPH_CURVES) multi_count = 0;
    std::snprintf(sweepgraf_title, sizeof sweepgraf_title, "Sweep %d",
                  std::clamp(multi_count + 1, 1, (int)GRAPH_CURVES));
    xv_settext(sgraf_win, sweepgraf_title);
    multigraph_sweep();
    multi_count++;
}

void reset_multi_graph() { multi_count = 0; }

static void select_gracor(int sel) {
    gracor_choice->sel = (int16_t)sel;
    if (gracor_choice->action)
        gracor_choice->action(gracor_choice);
    else
        gracor_changed(gracor_choice);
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
    played_factor = COR_FACTOR;
    while (sweep_value != REF_LAST && !dsp_dead) {
        fm_set_fnum(1, (int)sweep_value);
        delay(sweep_delay);
        plot_x = std::fabs(sweep_value - 1) * plot_scale;
        int at = step_slot();
        graph_buf[at * GRAPH_CURVES + slot] = measure_step((int)sweep_value);
        step_count++;
        sweep_value += 1;
    }
    played_factor = 0;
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
    // the reference on a step this sweep measured (0..997), not on a byte
    // left from before.
    int r = (int)(ref_freq / COR_FACTOR * fnum_per_hz);
    if (r < 0) r = 0;
    if (r > REF_LAST - 2) r = REF_LAST - 2;
    // Factors of the swing above silence. A step that read silence or less
    // has nothing to scale: it is left uncorrected. A silent reference
    // makes every factor 0, so corrected readings show silence.
    int ref = graph_buf[r * GRAPH_CURVES + slot];
    double ref_swing = std::max(ref - DSP_SILENCE, 0);
    for (int i = 1; i <= 998; i++) {
        int e = graph_buf[i * GRAPH_CURVES + slot];
        cor_table[i] = e > DSP_SILENCE ? (float)(ref_swing / (e - DSP_SILENCE)) : 1.0f;
    }
    fm_set_fnum(1, freq_number);
    fm_set_block(1, mult_item);
}

void gracor_changed(xobject* choice) { cor_on = choice->sel == 1 ? 0 : 1; }

void cor_toggle() {
    gracor_choice->sel = cor_on ? 1 : 2;
    // The front window goes to the back, as F8 does.
    xv_cycle();
    if (gracor_choice->action)
        gracor_choice->action(gracor_choice);
    else
        gracor_changed(gracor_choice);
    // Drawn into a covered main window the choice would be lost, and the
    // window would later show the old item: bring it to the front first.
    if (xv_top != main_win) xv_show(main_win);
    xv_draw(gracor_choice, 1);
}
