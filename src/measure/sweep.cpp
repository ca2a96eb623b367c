// Tone sweeps between the start and stop marks, and the steps every sweep
// shares at its start and end.
//
// sweeptimex items: "1" "2" "3" "4" "5" "10" "20" "50" "100" "1000"
//   -> sweep_base 1 2 3 4 5 10 20 50 100 1000
// sweeptime items "0".."9" -> sweep_delay = digit * sweep_base ms
#include "measure/sweep.h"

#include <conio.h>
#include <dos.h>
#include <graphics.h>

#include "fm/fm.h"
#include "measure/sweep_graph.h"
#include "panel/number_windows.h"
#include "panel/seven_segment.h"
#include "panel/state.h"
#include "xview/xview.h"

// Both marks are F-numbers and begin equal, so sweep_precheck refuses a sweep until one of them is
// moved.
int16_t sweep_start = START_FNUM, sweep_stop = START_FNUM;
int16_t start_set = 0, stop_set = 0;
float sweep_value = 0.0f;
int16_t sweep_delay = 1;
int16_t sweep_base = 1;
int16_t sweep_log = 0;

static const int16_t time_bases[] = {1, 2, 3, 4, 5, 10, 20, 50, 100, 1000};  // milliseconds
static const int START_COLOR = 1, STOP_COLOR = 9;
static const unsigned MARK_SHOW_MS = 500;
static const char low_memory_text[] = "te weinig geheugen !! \r\n";
static const char start_stop_title[] = "start/stop";
static const char sweeping_title[] = "frequentie";
static const int MARK_DIGIT_SIZE = 2;
static const int SWEEP_DIGIT_COLOR = 9;
static const int IDLE_DIGIT_COLOR = 10;

// Takes a double so that fractional F-numbers, such as a pointer position between two steps,
// convert without rounding first.
float fnum_hertz(double fnum) { return (float)(fnum / fnum_per_hz * mult_factor); }

// Stores the current F-number as a mark and flashes the readout in the mark's colour for
// MARK_SHOW_MS, then puts the old colour back.
static void mark(int16_t* value, int16_t* set, int colour) {
    *value = freq_number;
    int16_t saved = freq_color;
    freq_color = colour;
    show_frequency(freq_win);
    delay(MARK_SHOW_MS);
    freq_color = saved;
    show_frequency(freq_win);
    // Tested before the flag is set, so only the first mark of a pair flips mult_free; the second
    // mark, or a repeated one, leaves it alone.
    if (!start_set && !stop_set) mult_free = !mult_free;
    *set = 1;
}

void sweep_mark_start() { mark(&sweep_start, &start_set, START_COLOR); }
void sweep_mark_stop() { mark(&sweep_stop, &stop_set, STOP_COLOR); }

static void recompute_delay() {
    // Selections count from 1 while the digits count from 0: the fourth item is digit 3, which
    // with a base of 20 gives 60 ms. No selection counts as digit 0.
    int digit = time_choice ? time_choice->sel - 1 : 0;
    if (digit < 0) digit = 0;
    sweep_delay = (int16_t)(digit * sweep_base);
}

void sweep_timex_changed(xobject* choice) {
    int sel = choice->sel;
    // A selection outside the table keeps the previous base.
    if (sel >= 1 && sel <= 10) sweep_base = time_bases[sel - 1];
    recompute_delay();
}

void sweep_time_changed(xobject* choice) {
    int digit = choice->sel - 1;
    if (digit < 0) digit = 0;
    sweep_delay = (int16_t)(digit * sweep_base);
}

void sweep_law_changed(xobject* choice) {
    if (choice->sel == 1) sweep_log = 0;
    if (choice->sel == 2) sweep_log = 1;
}

void report_low_memory() {
    xv_show(msg_win);
    xv_print(msg_panel, low_memory_text);
}

// Runs before the key-on, so a refused sweep makes no sound. Equal marks are dropped and mult_free
// is set again; low memory leaves the marks as they are.
bool sweep_precheck() {
    if (memory_low()) {
        report_low_memory();
        return false;
    }
    if (sweep_start == sweep_stop) {
        start_set = 0;
        stop_set = 0;
        mult_free = 1;
        return false;
    }
    return true;
}

// The law's next F-number; true when it ran past the stop mark and
// restarted at the start mark.
bool sweep_next() {
    bool up = sweep_start < sweep_stop;
    if (up)
        sweep_value = sweep_log ? (float)(sweep_value * 1.05) : sweep_value + 1;
    else
        sweep_value = sweep_log ? (float)(sweep_value / 1.05) : sweep_value - 1;
    // The stop mark itself is not played: linear from 100 to 103 gives 100, 101, 102, then 100
    // again. The log law from 100 gives 105, then 110.25, tuned as 110.
    if (up ? !(sweep_value < sweep_stop) : !(sweep_value > sweep_stop)) {
        sweep_value = sweep_start;
        return true;
    }
    return false;
}

// Holds the current value for sweep_delay ms, then computes the next one without tuning it; the
// result tells the caller of a restart.
bool sweep_advance() {
    fm_set_fnum(1, (int)sweep_value);
    delay(sweep_delay);
    return sweep_next();
}

// Tunes the new value at once, so what sweep_go_show draws afterwards is what sounds.
void sweep_step() {
    sweep_advance();
    fm_set_fnum(1, (int)sweep_value);
}

void show_marks(bool retrace) {
    // The start mark's own colour, dark blue, is unreadable on the black
    // canvas: its digits here are light cyan, beside the stop's light blue.
    const int start_digits = LIGHTCYAN;
    xv_settext(ss_win, start_stop_title);
    clearviewport();
    if (retrace) wait_retrace();
    draw_number(fnum_hertz(sweep_start), fnum_hertz(sweep_stop), start_digits, STOP_COLOR, MARK_DIGIT_SIZE);
}

void sweep_go() {
    if (!sweep_precheck()) return;
    sweep_value = sweep_start;
    fm_key_on(1);
    xv_close(freq_win);
    show_marks(true);
    do {
        // kbhit only looks, so the key that ends the sweep stays waiting for the next reader.
        sweep_step();
    } while (!kbhit());
    sweep_finish();
}

void sweep_go_show() {
    if (!sweep_precheck()) return;
    fm_key_on(1);
    sweep_value = sweep_start;
    xv_close(freq_win);
    show_marks(false);
    xv_settext(freq_win, sweeping_title);
    clearviewport();
    do {
        sweep_step();
        wait_retrace();
        // The log law's fraction is not played: show the F-number tuned.
        draw_number(fnum_hertz((int)sweep_value), 0.0f, SWEEP_DIGIT_COLOR, 0, digit_size);
    } while (!kbhit());
    // Set before sweep_finish, which redraws the frequency window; the generator stays at the last
    // F-number tuned.
    freq_number = (int16_t)sweep_value;
    sweep_finish();
}

// Clears the flags but keeps the mark values, so the same range can be swept again.
void sweep_end_state() {
    fm_key_off(1);
    freq_color = IDLE_DIGIT_COLOR;
    start_set = 0;
    stop_set = 0;
    mult_free = 1;
}

void sweep_finish() {
    sweep_end_state();
    xv_close(ss_win);
    show_frequency(freq_win);
}
