// The Graph window: graph_buf drawn to scale, the frequency readout and
// the generator following the pointer along graph 0.
//
// Canvas layout (pixels of its drawing area):
//   x 30..570   the recorded steps, step i at 30 + i * 540 / step_count
//   y 525 - 2v  a step value v: 255 at y 15, silence (128) at y 269
//   y 10        the "MAX" line (red, with the grid); axes at x 22 and y 280
#include "measure/graph_window.h"

#include <dos.h>
#include <graphics.h>

#include <cstdio>

#include "fm/fm.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "panel/number_windows.h"
#include "panel/seven_segment.h"
#include "panel/state.h"
#include "xview/xview.h"

char graph_title[64] = "Graph";
int16_t grid_on = 1;
int16_t track_on = 1;
int16_t marker_x = 0, marker_y = 0;
int16_t scope_mode = 0;
// A tracking marker stands on the canvas: only then is there one to erase.
static bool marker_shown = false;

static const int GRAPH_WIDTH = 540;
static const int GRAPH_LEFT = 30;
static const int CURVE_COLOR = 9, SCOPE_COLOR = 11;
static const int AXIS_COLOR = 14, READOUT_COLOR = 14, MARKER_COLOR = 13;
static const int GRID_COLOR = 15, MAX_LINE_COLOR = 4, LABEL_COLOR = 15;
static const unsigned TRACK_PAUSE_MS = 200;

// A graph file may hold any count; draw at least one step and never read
// past the buffer.
static int drawn_steps() {
    if (step_count < 1) return 1;
    if (step_count > GRAPH_STEPS) return GRAPH_STEPS;
    return step_count;
}

static int value_y(int index) { return 525 - 2 * graph_buf[index]; }

static void draw_grid() {
    setcolor(GRID_COLOR);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    for (int x = 30; x <= 570; x += 60) line(x, 0, x, 285);
    for (int x = 60; x <= 540; x += 60) line(x, 0, x, 280);
    for (int y = 30; y <= 270; y += 30) line(24, y, 600, y);
    if (!scope_mode) {
        setcolor(MAX_LINE_COLOR);
        line(22, 10, 600, 10);
    }
}

static void draw_axes(float b) {
    setcolor(AXIS_COLOR);
    line(22, 0, 22, 290);
    line(10, 280, 600, 280);
    setcolor(LABEL_COLOR);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    char text[32];
    std::snprintf(text, sizeof text, "Hz %.1f", fnum_hertz(sweep_start));
    outtextxy(2, 290, text);
    for (int j = 0; j <= 8; j++) {
        std::snprintf(text, sizeof text, "%.1f", fnum_hertz(sweep_start + (2 * j + 2) * (double)b));
        outtextxy(72 + 60 * j, 290, text);
    }
    outtextxy(2, 8, "MAX");
    outtextxy(2, 265, "volt");
}

// A curve through its steps in the order given; a step holding 0 has no
// reading (a log sweep leaves the F-numbers it did not play so) and is
// passed over, its neighbours joined.
static void draw_curve(int g, const int* order, int count, float a) {
    bool pen = false;
    for (int k = 0; k < count; k++) {
        int i = order[k];
        if (!graph_buf[i * GRAPH_CURVES + g]) continue;
        int x = (int)(i * a + GRAPH_LEFT), y = value_y(i * GRAPH_CURVES + g);
        if (pen) {
            lineto(x, y);
        } else {
            moveto(x, y);
            pen = true;
        }
    }
}

void draw_graph() {
    int steps = drawn_steps();
    float a = (float)GRAPH_WIDTH / steps;
    float b = 30 / a;
    if (sweep_start > sweep_stop) b = -b;
    clearviewport();
    marker_shown = false;
    if (grid_on) draw_grid();
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    if (!scope_mode) draw_axes(b);

    // Graph 0 from step 1, at least to step 2; the others from step 1 back
    // to step 0 and on, as they were recorded.
    static int order[GRAPH_STEPS + 2];
    int n = 0;
    order[n++] = 1;
    for (int i = 2; i < steps || i == 2; i++) order[n++] = i;
    setcolor(scope_mode ? SCOPE_COLOR : CURVE_COLOR);
    draw_curve(0, order, n, a);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);

    n = 0;
    order[n++] = 1;
    for (int i = 0; i < steps || i == 0; i++) order[n++] = i;
    for (int g = 1; g < multi_count && g < GRAPH_CURVES; g++) {
        setcolor(g + 9);
        draw_curve(g, order, n, a);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    }
}

static bool on_curve(int x, int y) { return getpixel(x, y) == CURVE_COLOR; }

void graph_event() {
    int mx = xv_mx, my = xv_my;
    float a = (float)GRAPH_WIDTH / drawn_steps();
    if (sweep_start > sweep_stop) a = -a;
    wait_retrace();
    xv_settext(graph_win, graph_title);

    if (marker_shown && getpixel(marker_x, marker_y) != AXIS_COLOR) {
        setcolor(0);
        line(marker_x, marker_y, marker_x, marker_y - 4);
        putpixel(marker_x, marker_y, CURVE_COLOR);
    }
    marker_shown = false;

    double fnum = sweep_start + (mx - GRAPH_LEFT) / (double)a;
    if (xv_event == XV_MOVE && track_on &&
        (on_curve(mx, my) || on_curve(mx, my + 1) || on_curve(mx, my - 1))) {
        marker_x = (int16_t)mx;
        marker_y = (int16_t)my;
        bool on_readout_tick = getpixel(mx, my) == AXIS_COLOR && getpixel(mx, my + 1) != AXIS_COLOR &&
                               getpixel(mx, my - 1) != AXIS_COLOR;
        if (!on_readout_tick) {
            setcolor(MARKER_COLOR);
            line(mx, my, mx, my - 4);
            marker_shown = true;
        }
        freq_number = (int16_t)(int)fnum;
        fm_set_fnum(1, freq_number);
        xv_settext(freq_win, freq_title);
        // The frequency of the F-number set, not of the pointer's fraction.
        draw_number(fnum_hertz(freq_number), 0.0f, MARKER_COLOR, 0, digit_size);
        delay(TRACK_PAUSE_MS);
        wait_retrace();
        xv_settext(graph_win, graph_title);
    } else if (xv_event == XV_LEFTPRESS &&
               (on_curve(mx, my) || on_curve(mx, my + 1) || on_curve(mx, my - 1) || on_curve(mx, my + 2) ||
                on_curve(mx + 1, my) || on_curve(mx - 1, my))) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f\r\n", fnum_hertz(fnum));
        xv_show(graph_win);
        setcolor(READOUT_COLOR);
        line(mx, my, mx, my - 8);
        settextstyle(SMALL_FONT, HORIZ_DIR, 4);
        outtextxy(mx - 10, my - 15, text);
    }
}

void graph_grid_toggle() {
    grid_on = !grid_on;
    draw_graph();
}

void graph_track_toggle() { track_on = !track_on; }

void graph_title_entered(xobject* field) {
    std::snprintf(graph_title, sizeof graph_title, " %s", field->buf);
    xv_close(title_win);
    xv_settext(graph_win, graph_title);
}
