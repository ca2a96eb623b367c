// A small program on the toolkit for scenario tests: three windows with a
// button, a choice, an integer field, a text panel, a canvas and a popup
// menu with a submenu. Every callback is written to $XVDEMO_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <graphics.h>
#include "pc/boot.h"
#include "xview/mouse.h"
#include "xview/xview.h"

// Stays null when XVDEMO_LOG is not set or the file cannot be opened; the writers below then do
// nothing.
static FILE* demo_log = nullptr;
static xobject *main_win, *notes_win, *pad_win, *notes, *count_field, *mode_choice;

// The format must take a string and then an int, in that order; callers with nothing to say for
// one of them pass "" or 0. The flush puts each line in the file at once, so a reader can follow a
// running demo.
static void say(const char* fmt, const char* a, int n) {
    if (!demo_log) return;
    std::fprintf(demo_log, fmt, a, n);
    std::fputc('\n', demo_log);
    std::fflush(demo_log);
}

static void on_button(xobject* b) {
    say("button %s %d", b->text, 0);
    xv_print(notes, "pressed\r\n");
}
static void on_choice(xobject* c) { say("choice %s %d", c->text, c->sel); }
static void on_field(xobject* f) { say("field %s %d", f->text, f->ival); }
// The number tells whether any window is still open when the callback runs.
static void on_close(xobject* w) { say("close %s %d", w->text, xv_top ? 1 : 0); }
// Serves both Menu and Sub; the logged text tells which object was passed.
static void on_menu(xobject* m) { say("menu %s %d", m->text, m->sel); }
static void on_panel(xobject* p) { say("panel %s %d", "top", p->top); }
static void on_canvas_event(xobject*) {
    if (xv_event > 0 && xv_event < XV_MOVE) say("canvas %s%d", "", xv_event);
}
static void on_paint(xobject* c) {
    setcolor(c->fg);
    line(0, 0, 50, 50);
}
static void geometry(xobject* w) {
    if (!demo_log) return;
    std::fprintf(demo_log, "geom %s %d %d %d %d %d\n", w->text, w->x, w->y, w->w, w->h, w->open);
    std::fflush(demo_log);
}
// Pressing g logs the place, size and open state of the three windows instead of the key itself.
// Mouse events fall between the two ranges tested below and are not logged here.
static void on_keys() {
    if (xv_event == 'g') {
        geometry(main_win);
        geometry(notes_win);
        geometry(pad_win);
        return;
    }
    if ((xv_event > 0 && xv_event < XV_MOVE) || xv_event >= XV_EXTKEY) say("key %s%d", "", xv_event);
}

// A window that reports its closing.
static xobject* closable_window(const char* title, int x, int y, int w, int h) {
    xobject* win = xv_create(XV_WINDOW);
    std::strcpy(win->text, title);
    win->x = int16_t(x);
    win->y = int16_t(y);
    win->w = int16_t(w);
    win->h = int16_t(h);
    win->action = on_close;
    return win;
}

static int demo_main() {
    if (const char* path = std::getenv("XVDEMO_LOG")) demo_log = std::fopen(path, "w");
    registerfarbgidriver(EGAVGA_driver_far);
    registerfarbgifont(small_font_far);
    // The driver and font are linked into the program and have to be registered before graphics
    // start.
    xv_initgraph(DETECT, VGA);
    xv_keyhandler = on_keys;

    main_win = xv_create(XV_WINDOW);
    std::strcpy(main_win->text, "Main");
    main_win->w = 400;
    main_win->h = 200;
    main_win->closable = 0;
    xobject* go = xv_create(XV_BUTTON);
    std::strcpy(go->text, "Go");
    go->x = 10;
    go->y = 10;
    go->action = on_button;
    mode_choice = xv_create(XV_CHOICE);
    std::strcpy(mode_choice->text, "mode");
    // xv_additem() names no object: items go to the one created last, so they must be added before
    // the next xv_create().
    xv_additem("lin");
    xv_additem("log");
    mode_choice->exclusive = 1;
    // An exclusive choice counts from 1, so this selects "lin".
    mode_choice->sel = 1;
    mode_choice->x = 10;
    mode_choice->y = 40;
    mode_choice->action = on_choice;
    count_field = xv_create(XV_FIELD);
    std::strcpy(count_field->text, "count");
    count_field->kind = XV_FIELD_INTEGER;
    count_field->imin = 1;
    count_field->imax = 10;
    count_field->ival = 5;
    count_field->len = 6;
    count_field->x = 10;
    count_field->y = 70;
    count_field->action = on_field;

    xobject* menu = xv_create(XV_MENU);
    std::strcpy(menu->text, "Menu");
    xv_additem("alpha");
    xv_additem("beta");
    menu->action = on_menu;
    xobject* sub = xv_create(XV_MENU);
    std::strcpy(sub->text, "Sub");
    xv_additem("one");
    xv_additem("two");
    sub->action = on_menu;
    // Index 1 is the second item, so Sub opens from "beta".
    menu->sub[1] = sub;
    main_win->popup = menu;

    notes_win = closable_window("Notes", 300, 150, 320, 127);
    // A new child belongs to the window created last, so each window's children are created before
    // the next window.
    notes = xv_create(XV_PANEL);
    notes->action = on_panel;

    pad_win = closable_window("Pad", 420, 10, 200, 120);
    xobject* canvas = xv_create(XV_CANVAS);
    canvas->fg = 4;
    canvas->action = on_paint;
    canvas->on_event = on_canvas_event;
    // The same menu object serves two windows, Main and Pad.
    pad_win->popup = menu;

    xv_show(pad_win);
    xv_show(notes_win);
    for (int i = 1; i <= 30; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "line %d\r\n", i);
        xv_print(notes, line);
    }
    // Main is not shown beforehand; xv_run() shows it and returns when the loop ends, so the "end"
    // line marks a normal finish.
    xv_run(main_win);
    say("end %s %d", "", 0);
    return 0;
}

int main(int argc, char** argv) { return pc::boot(argc, argv, demo_main, {"xview demo", ""}); }
