// The front panel: twelve windows and their children, created once at
// start-up in a fixed order (a new child goes to the front of its window's
// list, so the order decides drawing and hit testing) and never freed.
#include "app/front_panel.h"
#include <cstring>
#include "app/burst.h"
#include "app/generator.h"
#include "app/main.h"
#include "files/graph_file.h"
#include "files/pcx.h"
#include "files/print.h"
#include "measure/graph_window.h"
#include "measure/scope.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "xview/xview.h"

// Lays out the panel and ties its controls to the parts that do the work. build_front_panel goes
// through three helpers that create an object, copy its text and override only the wanted
// defaults, and it keeps the handles that other code needs in shared pointers such as freq_win.
// Controls reach the rest of the program through callbacks, mostly one-line adapters that drop the
// object argument, so those pointers must be set before a callback runs. help_filled is 1 while
// the help text is still to be printed, and show_help clears it.
int16_t help_filled = 1;

static const char help_text[] =
    "F1 help\r\n"
    "F2 Sweepstart\r\n"
    "F3 Sweepstop\r\n"
    "F4 SweepGo\r\n"
    "F5 SweepGo ShowFrequency\r\n"
    "F6 Print Graph\r\n"
    "F7 REFcorsweep\r\n"
    "F8 Cor on/off\r\n"
    "F9 GraphWindow\r\n"
    "F10 Sweepgraf\r\n"
    "ArrowUp Fre up\r\n"
    "ArrowDown Fre down\r\n"
    "Arrowleft/right FS1..100\r\n"
    " ~...6  Multiplier\r\n"
    " +/- level\r\n"
    "Enter  On/Off\r\n"
    "to stop Sweep or Burst :any key\r\n"
    "Esc CloseWindow\r\n"
    "AltF Reffreq\r\n"
    "AltM MultiGraph\r\n"
    "AltO Scope\r\n"
    "AltS ResetMultiGraph\r\n"
    "AltX Stop";
// Pins the length without the closing null, so an edit of the help text does not compile until
// this number is changed with it.
static_assert(sizeof help_text - 1 == 387);

static const char help_title[] = "help";

// Shared by both burst choices. The order must match burst_times in burst.cpp, which is indexed by
// position: "50" is third, and the third entry, 5 units of 10 ms, is 50 ms. The null ends the list
// for make_choice.
static const char* const burst_items[] = {"10", "20", "50", "100", "200", "1S", "5S", nullptr};

// Fields the tables leave empty keep what xv_create gave them.
enum { KEEP = -1 };

// Cuts text that is too long to XV_TEXTLEN - 1 characters, so the closing null is written in every
// case.
static void copy_text(xobject* obj, const char* text) {
    size_t n = strnlen(text, XV_TEXTLEN - 1);
    memcpy(obj->text, text, n);
    obj->text[n] = '\0';
}

// minw decides for both minimum sizes: with KEEP there, minh is ignored, and with a real minw,
// minh is stored as given, even KEEP.
static xobject* make_window(const char* title, int x, int y, int w, int h, int minw, int minh, int fg) {
    xobject* win = xv_create(XV_WINDOW);
    copy_text(win, title);
    win->x = (int16_t)x;
    win->y = (int16_t)y;
    win->w = (int16_t)w;
    win->h = (int16_t)h;
    if (minw != KEEP) {
        win->minw = (int16_t)minw;
        win->minh = (int16_t)minh;
    }
    if (fg != KEEP) win->fg = (int16_t)fg;
    return win;
}

// No window is passed in, so the call has to come after the make_window of the window it belongs
// to and before the next one. A null action leaves the one xv_create set.
static xobject* make_child(int type, const char* text, int x, int y, int h, int fg, xv_callback_fn action) {
    xobject* obj = xv_create(type);
    copy_text(obj, text);
    obj->x = (int16_t)x;
    obj->y = (int16_t)y;
    if (h != KEEP) obj->h = (int16_t)h;
    if (fg != KEEP) obj->fg = (int16_t)fg;
    if (action) obj->action = action;
    return obj;
}

static xobject* make_choice(const char* text, int x, int y, int h, int fg, const char* const* items, int sel,
                            xv_callback_fn action) {
    xobject* choice = xv_create(XV_CHOICE);
    copy_text(choice, text);
    choice->x = (int16_t)x;
    choice->y = (int16_t)y;
    if (h != KEEP) choice->h = (int16_t)h;
    // xv_additem is not told which choice it fills, so the items must be added right after
    // xv_create, before another object is made.
    for (const char* const* item = items; *item; item++) xv_additem(*item);
    choice->exclusive = 1;
    // Positions count from 1, as set_time in burst.cpp reads them: sel 1 is the first item.
    choice->sel = (int16_t)sel;
    if (fg != KEEP) choice->fg = (int16_t)fg;
    choice->action = action;
    return choice;
}

// Window shows and closes.
static void close_freq(xobject*) { xv_close(freq_win); }
static void close_help(xobject*) { xv_close(help_win); }
static void close_sgraf(xobject*) { xv_close(sgraf_win); }
static void close_atten(xobject*) { xv_close(atten_win); }
// At their starting places the graph window (639 by 335 at 0,0) covers the whole main window (639
// by 250 at 0,0), so closing it brings the main window back up.
static void close_graph(xobject*) {
    xv_close(graph_win);
    xv_show(main_win);
}
static void close_title(xobject*) { xv_close(title_win); }
static void close_pcx(xobject*) { xv_close(pcx_win); }
static void close_save(xobject*) { xv_close(save_win); }
static void show_graph(xobject*) { xv_show(graph_win); }
static void show_title(xobject*) { xv_show(title_win); }
static void show_pcx(xobject*) { xv_show(pcx_win); }
static void show_save(xobject*) { xv_show(save_win); }

// Operations of the other parts that take no object.
static void on_burst(xobject*) { burst(); }
static void on_multi_graph(xobject*) { multi_graph(); }
static void on_scope(xobject*) { scope(); }
static void on_sweep_go(xobject*) { sweep_go(); }
static void on_sweep_go_show(xobject*) { sweep_go_show(); }
static void on_sweep_graf(xobject*) { sweep_graf(); }
static void on_mark_start(xobject*) { sweep_mark_start(); }
static void on_mark_stop(xobject*) { sweep_mark_stop(); }
static void on_level_minus(xobject*) { level_minus(); }
static void on_level_plus(xobject*) { level_plus(); }
static void on_freq_down(xobject*) { freq_down(); }
static void on_freq_up(xobject*) { freq_up(); }
static void on_stop(xobject*) { quit_program(); }
static void on_output_off(xobject*) { output_off(); }
static void on_output_on(xobject*) { output_on(); }
static void on_grid(xobject*) { graph_grid_toggle(); }
static void on_print(xobject*) { graph_print(); }
static void on_redraw(xobject*) { draw_graph(); }
static void on_track(xobject*) { graph_track_toggle(); }
static void on_list(xobject*) { graph_list(); }
// The canvas's own action; on_redraw does the same drawing for the R button.
static void on_draw_graph(xobject*) { draw_graph(); }
static void on_graph_event(xobject*) { graph_event(); }

void build_front_panel() {
    msg_win = make_window("help..help", 300, 300, 200, 99, KEEP, KEEP, KEEP);
    msg_panel = make_child(XV_PANEL, "", 0, 0, KEEP, KEEP, nullptr);

    err_win = make_window("error", 100, 100, 220, 100, KEEP, KEEP, 4);
    err_panel = make_child(XV_PANEL, "", 0, 0, KEEP, KEEP, nullptr);

    help_win = make_window(help_title, 300, 20, 300, 220, KEEP, KEEP, KEEP);
    // Starting at x 12 leaves a strip on the left for the buttons at x 0. The canvases of the
    // other windows with a close button do the same.
    help_panel = make_child(XV_PANEL, "", 12, 0, KEEP, KEEP, nullptr);
    make_child(XV_BUTTON, "-", 0, 0, KEEP, KEEP, close_help);

    freq_win = make_window(freq_title, 0, 350, 350, 125, 50, 50, KEEP);
    make_child(XV_BUTTON, "-", 0, 0, KEEP, KEEP, close_freq);
    // show_frequency takes an object itself, so it is bound without an adapter; burst() also calls
    // it directly, with the window.
    freq_canvas = make_child(XV_CANVAS, "", 12, 0, KEEP, KEEP, show_frequency);

    sgraf_win = make_window(sweepgraf_title, 100, 375, 450, 175, KEEP, KEEP, KEEP);
    make_child(XV_BUTTON, "-", 0, 0, KEEP, KEEP, close_sgraf);
    make_child(XV_BUTTON, "Z", 0, 15, KEEP, KEEP, show_graph);
    sgraf_canvas = make_child(XV_CANVAS, "", 12, 0, KEEP, KEEP, nullptr);

    // The minimum size equals the opening size, unlike the smaller windows, whose minimum is well
    // below it.
    graph_win = make_window(graph_title, 0, 0, 639, 335, 639, 335, 15);
    // The buttons from here to O run down the left strip 20 pixels apart, so a new one would go at
    // y 200.
    make_child(XV_BUTTON, "-", 0, 0, KEEP, KEEP, close_graph);
    make_child(XV_BUTTON, "T", 0, 20, KEEP, KEEP, show_title);
    make_child(XV_BUTTON, "G", 0, 40, KEEP, KEEP, on_grid);
    make_child(XV_BUTTON, "P", 0, 60, KEEP, KEEP, on_print);
    make_child(XV_BUTTON, "R", 0, 80, KEEP, KEEP, on_redraw);
    make_child(XV_BUTTON, "C", 0, 100, KEEP, KEEP, on_track);
    make_child(XV_BUTTON, "X", 0, 120, KEEP, KEEP, show_pcx);
    make_child(XV_BUTTON, "S", 0, 140, KEEP, KEEP, show_save);
    make_child(XV_BUTTON, "L", 0, 160, KEEP, KEEP, on_list);
    make_child(XV_BUTTON, "O", 0, 180, KEEP, KEEP, on_scope);
    graph_canvas = make_child(XV_CANVAS, "", 12, 0, KEEP, KEEP, on_draw_graph);
    // make_child sets only the action, so the event handler is stored separately, on top of the
    // drawing action.
    graph_canvas->on_event = on_graph_event;

    title_win = make_window("graph title text", 0, 0, 150, 60, 99, 50, KEEP);
    // The field is kept in a shared pointer, while the close button needs none: its callback names
    // the window directly.
    title_field = make_child(XV_FIELD, ":", 0, 20, KEEP, KEEP, graph_title_entered);
    make_child(XV_BUTTON, "-", 0, 0, KEEP, KEEP, close_title);

    pcx_win = make_window("pcx filename", 0, 100, 120, 60, 99, 50, KEEP);
    pcx_field = make_child(XV_FIELD, ":", 0, 20, KEEP, KEEP, pcx_entered);
    make_child(XV_BUTTON, "-", 0, 0, KEEP, KEEP, close_pcx);

    save_win = make_window("save filename", 0, 120, 120, 60, 99, 50, KEEP);
    save_field = make_child(XV_FIELD, ":", 0, 20, KEEP, KEEP, save_entered);
    make_child(XV_BUTTON, "-", 0, 0, KEEP, KEEP, close_save);

    ss_win = make_window("start/stop", 200, 10, 300, 210, KEEP, KEEP, 9);
    ss_canvas = make_child(XV_CANVAS, "", 0, 0, KEEP, KEEP, nullptr);

    atten_win = make_window(atten_title, 400, 350, 200, 125, 50, 50, 8);
    make_child(XV_BUTTON, "-", 0, 0, KEEP, KEEP, close_atten);
    atten_canvas = make_child(XV_CANVAS, "", 12, 0, KEEP, KEEP, show_attenuation);

    main_win = make_window(banner_text, 0, 0, 639, 250, 50, 50, 15);
    // There is no "-" button here either; the STOP button below leads to quit_program.
    main_win->closable = 0;
    make_child(XV_BUTTON, "BURST GO", 280, 180, 40, 14, on_burst);
    make_child(XV_BUTTON, "SweepMul", 500, 132, 30, 9, on_multi_graph);
    make_child(XV_BUTTON, "   GraphWindow   ", 427, 166, 15, 9, show_graph);
    make_child(XV_BUTTON, "   Scope   ", 445, 200, 15, 11, on_scope);
    make_child(XV_BUTTON, "SWEEP GO", 425, 90, 30, 9, on_sweep_go);
    make_child(XV_BUTTON, "SGshowfr", 500, 90, 30, 9, on_sweep_go_show);
    make_child(XV_BUTTON, "SweepGra", 425, 132, 30, 9, on_sweep_graf);
    static const char* const law_items[] = {"LIN", "log", nullptr};
    law_choice = make_choice("", 350, 100, KEEP, 9, law_items, 1, sweep_law_changed);
    static const char* const wave_items[] = {"SINE", "WAVE1", "WAVE2", "WAVE3", nullptr};
    wave_choice = make_choice("waveform", 150, 0, KEEP, KEEP, wave_items, 1, wave_changed);
    static const char* const timex_items[] = {"1",  "2",  "3",   "4",    "5",    "10",
                                              "20", "50", "100", "1000", nullptr};
    // The selection is a position, not the number on the label: position 6 reads "10" and position
    // 10 reads "1000".
    timex_choice = make_choice("sweeptimex", 100, 125, KEEP, 9, timex_items, 1, sweep_timex_changed);
    static const char* const time_items[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", nullptr};
    // The list begins with "0", so position 2 selects "1". The space at the end of the label pads
    // it to the ten characters of "sweeptimex"; other paired labels, such as "FREQ up  ", are
    // padded the same way.
    time_choice = make_choice("sweeptime ", 100, 100, KEEP, 9, time_items, 2, sweep_time_changed);
    make_child(XV_BUTTON, "SWEEP start", 0, 100, 15, 1, on_mark_start);
    make_child(XV_BUTTON, "SWEEP stop ", 0, 125, 15, 9, on_mark_stop);
    static const char* const mult_items[] = {"0.5", "1", "2", "3", "4", "5", "6", nullptr};
    // Position 2 is the label "1", factor 1. Labels and factors part further on: the MultiGraph
    // benchmark pairs item 4, labelled "3", with x4 and item 7, labelled "6", with x32. Go by
    // position when changing this list.
    mult_choice = make_choice("MULTIPLIER", 200, 25, 20, KEEP, mult_items, 2, mult_changed);
    make_child(XV_BUTTON, "level -", 550, 50, KEEP, 8, on_level_minus);
    make_child(XV_BUTTON, "level +", 550, 25, KEEP, 8, on_level_plus);
    static const char* const fs_items[] = {"1", "2", "5", "10", "20", "100", nullptr};
    fs_choice = make_choice("FS", 0, 50, KEEP, KEEP, fs_items, 1, fs_changed);
    static const char* const gracor_items[] = {"Nor", "Cor", nullptr};
    gracor_choice = make_choice("GraCor", 305, 150, KEEP, 9, gracor_items, 1, gracor_changed);
    make_child(XV_BUTTON, "FREQ down", 90, 25, 20, KEEP, on_freq_down);
    make_child(XV_BUTTON, "FREQ up  ", 0, 25, 20, KEEP, on_freq_up);
    make_child(XV_BUTTON, "STOP", 550, 0, KEEP, 0, on_stop);
    make_child(XV_BUTTON, "OFF", 60, 0, KEEP, 2, on_output_off);
    make_child(XV_BUTTON, " ON", 20, 0, KEEP, 4, on_output_on);
    // Position 1 is "10", which agrees with the initial burst_on_time of 1 unit of 10 ms; the off
    // time below starts the same way. Change a starting selection and its variable together.
    burst_on_choice = make_choice("burstTIMEon ", 0, 180, KEEP, 14, burst_items, 1, burst_on_changed);
    burst_off_choice = make_choice("burstTIMEoff", 0, 205, KEEP, 14, burst_items, 1, burst_off_changed);
}

// The panel keeps the text from the first time; later calls only raise it.
void show_help() {
    // Only the value 1 leads to printing; any other value takes the short way below.
    if (help_filled == 1) {
        xv_show(help_win);
        xv_print(help_panel, help_text);
        help_filled = 0;
    } else {
        xv_settext(help_win, help_title);
    }
}
