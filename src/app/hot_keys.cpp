// The global event handler: every command of the panel from the keyboard.
// Codes are the toolkit's: characters as themselves, extended keys as 2000
// plus the BIOS scan code. Anything else goes on to the windows untouched.
#include "app/hot_keys.h"
#include "app/front_panel.h"
#include "app/generator.h"
#include "app/main.h"
#include "files/print.h"
#include "measure/graph_window.h"
#include "measure/scope.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "xview/mouse.h"
#include "xview/xview.h"

// Turns a key event into a panel command through one table, whose rows pair a key code with an
// action and its help text. start_system installs hot_keys as the toolkit's key handler; it looks
// up xv_event and runs the matching action, which takes no arguments and works on shared panel
// state. The help composer in main.cpp reads the same rows while globals are still being
// initialised, so the table must stay built from constants alone.
enum { KEY_PLUS = '+', KEY_MINUS = '-', KEY_BACKQUOTE = '`' };
enum { FS_FIRST = 1, FS_LAST = 6 };

// The selection is stored before mult_changed is called, since that receives only the choice
// object. Items count from 1: key '3' gives '3' - '1' + 2 = 4, the x4 entry after 0.5, 1 and 2.
static void select_multiplier(int item) {
    mult_choice->sel = (int16_t)item;
    xv_settext(main_win, banner_text);
    mult_changed(mult_choice);
    ms_hide();
    xv_show(main_win);
    xv_draw(mult_choice, 1);
}

// Backquote is item 1 ("0.5"), the digits 1 .. 6 the items after it.
static void multiplier_key() { select_multiplier(xv_event == KEY_BACKQUOTE ? 1 : xv_event - '1' + 2); }

static void step_fs(int direction) {
    int s = fs_choice->sel + direction;
    // The selection stops at the ends instead of wrapping: Left on item 1 gives 0 and is set back
    // to 1, Right on item 6 gives 7 and is set back to 6. fs_changed and the redraw still run
    // then.
    if (direction < 0 && s <= FS_FIRST) s = FS_FIRST;
    if (direction > 0 && s >= FS_LAST) s = FS_LAST;
    fs_choice->sel = (int16_t)s;
    fs_changed(fs_choice);
    ms_hide();
    xv_settext(main_win, banner_text);
    xv_draw(fs_choice, 1);
}

static void fs_down() { step_fs(-1); }
static void fs_up() { step_fs(+1); }

// Enter goes by its own flag alone: the ON and OFF buttons leave it be.
static void toggle_tone() {
    // Any value other than 1 counts as off, so Enter then starts the tone and stores 1.
    if (tone_on == 1) {
        output_off();
        tone_on = 0;
    } else {
        output_on();
        tone_on = 1;
    }
}

static void close_front() {
    // The main window is exempt because the event loop ends once the last window has closed; Esc
    // therefore cannot end the program.
    if (xv_top != main_win) xv_close(xv_top);
}

static void help_key() {
    // With help already in front nothing happens. The pointer is hidden here, not through the
    // table's flag, so that a repeated F1 leaves it alone.
    if (xv_top != help_win) {
        ms_hide();
        show_help();
    }
}

// Table actions take no arguments, so these wrappers supply the window to show.
static void show_pcx_window() { xv_show(pcx_win); }
static void show_graph_window() { xv_show(graph_win); }

// clang-format off
const hot_key hot_key_table[] = {
    {XV_KEY_ENTER,  "Enter", "tone on / off",              0, toggle_tone},
    {XV_KEY_ESC,    "Esc",   "close the front window",     0, close_front},
    {KEY_PLUS,      "+",     "louder by 0.75 dB",          1, level_plus},
    {KEY_MINUS,     "-",     "quieter by 0.75 dB",         1, level_minus},
    {KEY_BACKQUOTE, "`",     "MULTIPLIER 0.5: x0.5",       0, multiplier_key},
    {'1',           "1",     "MULTIPLIER 1: x1",           0, multiplier_key},
    {'2',           "2",     "MULTIPLIER 2: x2",           0, multiplier_key},
    {'3',           "3",     "MULTIPLIER 3: x4",           0, multiplier_key},
    {'4',           "4",     "MULTIPLIER 4: x8",           0, multiplier_key},
    {'5',           "5",     "MULTIPLIER 5: x16",          0, multiplier_key},
    {'6',           "6",     "MULTIPLIER 6: x32",          0, multiplier_key},
    {XV_KEY_UP,     "Up",    "frequency up by FS",         1, freq_up},
    {XV_KEY_DOWN,   "Down",  "frequency down by FS",       1, freq_down},
    {XV_KEY_LEFT,   "Left",  "FS (frequency step) down",   0, fs_down},
    {XV_KEY_RIGHT,  "Right", "FS (frequency step) up",     0, fs_up},
    {XV_KEY_F1,     "F1",    "help",                       0, help_key},
    {XV_KEY_F2,     "F2",    "sweep start mark",           1, sweep_mark_start},
    {XV_KEY_F3,     "F3",    "sweep stop mark",            1, sweep_mark_stop},
    {XV_KEY_F4,     "F4",    "tone sweep",                 1, sweep_go},
    {XV_KEY_F5,     "F5",    "sweep showing frequency",    1, sweep_go_show},
    {XV_KEY_F6,     "F6",    "print the Graph window",     0, graph_print},
    {XV_KEY_F7,     "F7",    "reference correction sweep", 0, ref_cor_sweep},
    {XV_KEY_F8,     "F8",    "correction on / off",        0, cor_toggle},
    {XV_KEY_F9,     "F9",    "Graph window",               1, show_graph_window},
    {XV_KEY_F10,    "F10",   "measured sweep",             1, sweep_graf},
    {XV_KEY_ALT_F,  "Alt-F", "take reference frequency", 0, take_ref_freq},
    {XV_KEY_ALT_M,  "Alt-M", "MultiGraph sweep",           0, multi_graph},
    {XV_KEY_ALT_O,  "Alt-O", "oscilloscope",               0, scope},
    {XV_KEY_ALT_P,  "Alt-P", "PCX file name window",       0, show_pcx_window},
    {XV_KEY_ALT_S,  "Alt-S", "reset MultiGraph",           0, reset_multi_graph},
    {XV_KEY_ALT_X,  "Alt-X", "leave Velatone",             0, quit_program},
};
// clang-format on
const int hot_key_count = sizeof hot_key_table / sizeof hot_key_table[0];

void hot_keys() {
    for (int i = 0; i < hot_key_count; i++) {
        const hot_key& k = hot_key_table[i];
        // Codes must be unique in the table, as the first match ends the search. An unknown key
        // runs through the loop and changes nothing.
        if (k.code != xv_event) continue;
        if (k.hide_pointer) ms_hide();
        // xv_event must still hold the key here, because multiplier_key reads it again to tell its
        // seven rows apart.
        k.action();
        return;
    }
}
