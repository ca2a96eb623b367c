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

enum { KEY_PLUS = '+', KEY_MINUS = '-', KEY_BACKQUOTE = '`' };
enum { FS_FIRST = 1, FS_LAST = 6 };

static void select_multiplier(int item) {
    mult_choice->sel = (int16_t)item;
    xv_settext(main_win, banner_text);
    mult_changed(mult_choice);
    ms_hide();
    xv_show(main_win);
    xv_draw(mult_choice, 1);
}

static void step_fs(int direction) {
    int s = fs_choice->sel + direction;
    if (direction < 0 && s <= FS_FIRST) s = FS_FIRST;
    if (direction > 0 && s >= FS_LAST) s = FS_LAST;
    fs_choice->sel = (int16_t)s;
    fs_changed(fs_choice);
    ms_hide();
    xv_settext(main_win, banner_text);
    xv_draw(fs_choice, 1);
}

void hot_keys() {
    int key = xv_event;
    if (key >= '1' && key <= '6') {
        select_multiplier(key - '1' + 2);
        return;
    }
    switch (key) {
        case XV_KEY_ENTER:
            if (tone_on == 1) {
                output_off();
                tone_on = 0;
            } else {
                output_on();
                tone_on = 1;
            }
            break;
        case XV_KEY_ESC:
            if (xv_top != main_win) xv_close(xv_top);
            break;
        case KEY_PLUS:
            ms_hide();
            level_plus();
            break;
        case KEY_MINUS:
            ms_hide();
            level_minus();
            break;
        case KEY_BACKQUOTE: select_multiplier(1); break;
        case XV_KEY_ALT_O: scope(); break;
        case XV_KEY_ALT_P: xv_show(pcx_win); break;
        case XV_KEY_ALT_S: reset_multi_graph(); break;
        case XV_KEY_ALT_F: take_ref_freq(); break;
        case XV_KEY_ALT_X: quit_program();
        case XV_KEY_ALT_M: multi_graph(); break;
        case XV_KEY_F1:
            if (xv_top != help_win) {
                ms_hide();
                show_help();
            }
            break;
        case XV_KEY_F2:
            ms_hide();
            sweep_mark_start();
            break;
        case XV_KEY_F3:
            ms_hide();
            sweep_mark_stop();
            break;
        case XV_KEY_F4:
            ms_hide();
            sweep_go();
            break;
        case XV_KEY_F5:
            ms_hide();
            sweep_go_show();
            break;
        case XV_KEY_F6: graph_print(); break;
        case XV_KEY_F7: ref_cor_sweep(); break;
        case XV_KEY_F8: cor_toggle(); break;
        case XV_KEY_F9:
            ms_hide();
            xv_show(graph_win);
            break;
        case XV_KEY_F10:
            ms_hide();
            sweep_graf();
            break;
        case XV_KEY_UP:
            ms_hide();
            freq_up();
            break;
        case XV_KEY_LEFT: step_fs(-1); break;
        case XV_KEY_RIGHT: step_fs(+1); break;
        case XV_KEY_DOWN:
            ms_hide();
            freq_down();
            break;
        default: break;
    }
}
