// The main loop: one key or mouse event a turn, first to the application's
// global handler, then to the window and object under the pointer.
//
#include <algorithm>
#include <cmath>
#include <conio.h>
#include <cstdlib>
#include <cstring>
#include <graphics.h>
#include "xview/xview_private.h"

// Turns mouse and keyboard input into actions on windows. xv_run shows the pointer, waits until
// xv_wait_event has put a number in xv_event, hides the pointer, then calls xv_keyhandler and
// xv_dispatch. The dispatcher finds the window and leaves the pointer's position, relative to the
// object hit, in xv_mx and xv_my, where the press functions read it. Those rely on the hidden
// pointer and on the client viewport that xv_dispatch has set.
enum { XV_GRIP = 10 };

static void xv_wait_event() {
    xv_event = -1;
    while (xv_event < 0) {
        // With the emulated pointer, ms_poll eats the keys that steer it and flags the others;
        // ms_keyhit reports that flag a turn later, when getch finds the key waiting.
        if (ms_keyhit()) {
            int c = getch();
            xv_event = int16_t(c != 0 ? c : XV_EXTKEY + getch());
        } else {
            int ox = ms_x, oy = ms_y, ob = ms_buttons;
            ms_poll();
            // Buttons are compared before position, so a press made while moving counts as a
            // press. From button bits 1 to none gives 1000 + 10 + 0 = 1010.
            if (ms_buttons != ob)
                xv_event = int16_t(XV_BUTTONCHANGE + 10 * ob + ms_buttons);
            else if (ms_x != ox || ms_y != oy)
                xv_event = int16_t(ms_buttons ? XV_DRAG : XV_MOVE);
        }
    }
}

static void xv_pressfield(xobject* f) {
    int cursor = (int)std::strlen(f->buf) + 1;
    for (;;) {
        // The box scrolls within the window, so the cursor never leaves it.
        xv_editline(f->buf, f->x + textwidth(f->text) + 7, f->y, cursor, std::max(1, xv_fieldcells(f)));
        int accepted = 1;
        if (f->kind == XV_FIELD_REAL || f->kind == XV_FIELD_INTEGER) f->rval = std::strtod(f->buf, nullptr);
        // Only integers can be refused. With limits 1 to 10, 25 sends the user back to editing,
        // while 3.7 passes and is stored as 3. An emptied field ends the loop even where 0 is out
        // of range; ival then keeps its old value.
        if (f->kind == XV_FIELD_INTEGER) {
            if (f->rval >= f->imin && f->rval <= f->imax)
                f->ival = int16_t(f->rval);
            else
                accepted = 0;
        }
        int len = (int)std::strlen(f->buf);
        if (accepted || len == 0) break;
        cursor = len;
    }
    xv_draw(f, 0);
}

static void xv_presschoice(xobject* c) {
    int left = 8 * (int)std::strlen(c->text) + 4;
    int count = std::min<int>(c->count, XV_MAXITEMS);
    if (xv_mx <= left || count <= 0) return;
    int k = 0;
    // Adds up item widths until the right edge reaches the pointer. After a label of 4 characters
    // the items start at 36; if each has one character, x 40 gives k = 1 and x 50 gives k = 2. A
    // press beyond the last item picks the last.
    do {
        ++k;
        left += 8 * (int)std::strlen(c->items[k - 1] ? c->items[k - 1] : "") + 5;
    } while (left < xv_mx && k < count);
    if (c->exclusive)
        c->sel = int16_t(k);
    else if (k <= 16)
        c->sel = int16_t(uint16_t(c->sel) ^ (1u << (k - 1)));
    xv_draw(c, 0);
}

// Back to the start of the line that holds `top`.
static void xv_linestart(xobject* p, int feeds) {
    int n = p->cap;
    if (p->top == p->head) return;
    int passed = 0;
    // Stops at the line feed numbered by feeds, counting backwards: 1 finds the current line, 2
    // the one before. The oldest text, at head, also ends the walk.
    while (p->top != p->head) {
        xv_ringprev(&p->top, n);
        if (p->ring[p->top] == '\n' && ++passed == feeds) break;
    }
    if (p->top != p->head) xv_ringnext(&p->top, n);
}

static void xv_presspanel(xobject* p) {
    if (xv_mx <= p->w - 11) return;
    int n = p->cap;
    if (xv_my > p->h - 10) {
        while (p->top != p->drawpos) {
            char c = p->ring[p->top];
            xv_ringnext(&p->top, n);
            if (c == '\n') break;
        }
    } else if (xv_my < 10) {
        xv_linestart(p, 2);
    } else {
        int total = xv_ringdist(p->tail, -p->head, n);
        // A panel 20 pixels high has a track of no length: it leads to the start.
        int track = p->h - 20;
        // With 500 characters held and h 120, a press at y 60 leads 500 * 50 / 100 = 250
        // characters past head.
        int step = track > 0 ? int((double)total * (xv_my - 10) / track) : 0;
        p->top = xv_ringdist(p->head, step, n);
        xv_linestart(p, 1);
    }
    // A cy equal to the height makes xv_print clear the panel and start a page at drawpos. The
    // limit of 1 stops it after that page and, not being -1, keeps it from jumping to tail.
    p->drawpos = p->top;
    p->cy = p->h;
    xv_pagelimit = 1;
    xv_print(p, "");
}

static void xv_pressbutton(xobject* b) {
    xv_draw(b, 1);
    ms_show();
    xv_waitrelease();
    ms_hide();
    xv_draw(b, 0);
}

static void xv_band(int x, int y, int w, int h) { rectangle(x, y, x + w, y + h); }

// Drags a rubber band with the left button and then moves or resizes the
// window; a window's picture travels as an image, its children unredrawn.
static void xv_moveresize(xobject* win) {
    // A window at (100, 50), 200 by 100, has its corner at (300, 150): a press at (292, 141)
    // resizes, one at (290, 141) moves.
    int resize = std::abs(ms_x - (win->x + win->w)) < XV_GRIP && std::abs(ms_y - (win->y + win->h)) < XV_GRIP;
    xv_viewscreen();
    setcolor(xv_bgcolor);
    setwritemode(XOR_PUT);
    int ox = win->x, oy = win->y;
    ms_hide();
    int16_t x = win->x, y = win->y, w = win->w, h = win->h;
    xv_band(x, y, w, h);
    while (ms_buttons) {
        int px = ms_x, py = ms_y;
        ms_poll();
        int dx = ms_x - px, dy = ms_y - py;
        if (dx || dy) {
            xv_band(x, y, w, h);
            if (resize) {
                w = int16_t(w + dx);
                h = int16_t(h + dy);
            } else {
                x = int16_t(x + dx);
                y = int16_t(y + dy);
            }
            xv_band(x, y, w, h);
        }
    }
    xv_band(x, y, w, h);
    setwritemode(COPY_PUT);
    if (x == win->x && y == win->y && w == win->w && h == win->h) return;
    xv_clampwindow(win, &x, &y, &w, &h);

    int need = xv_needsave(win, x, y, w, h);
    xv_mustsave = int16_t(need);
    uint32_t size = xv_imagebytes(x, y, x + w, y + h);
    uint32_t largest = xv_largestfree();
    int enough = largest >= size;
    // Only an image the window holds is given back before the new one is
    // taken; a window without one has nothing to trade.
    int held = win->saved != nullptr && (uint32_t)win->savedsize >= size;
    // A move needs one block for the picture and, if the background must be saved and the window
    // holds no image, a second, hence the half. With size 30000 and largest 50000, only the window
    // without an image is refused.
    int possible = resize ? (!need || enough || held)
                          : (enough && (win->saved != nullptr || !need || largest / 2 >= size));
    if (!possible) {
        xv_errbeep();
        xv_viewtop();
        return;
    }
    ximage* spare = nullptr;
    ximage* picture = nullptr;
    if (!resize) {
        if (need && win->saved == nullptr) xv_imagealloc(&spare, win->w, win->h);
        xv_imagealloc(&picture, win->w, win->h);
        // The picture has to be read before xv_takeoff removes the window from the screen.
        xv_imageget(win->x, win->y, win->x + win->w, win->y + win->h, picture);
    }
    xv_takeoff(win, resize || !need);
    win->x = x;
    win->y = y;
    win->w = w;
    win->h = h;
    if (resize) {
        win->savedsize = (int32_t)size;
        xv_savebg(win);
        xv_draw(win, 0);
    } else {
        if (need) {
            if (win->saved == nullptr) win->saved = spare;
            // Read before the picture is put here, or the window would save itself as its
            // background.
            xv_imageget(x, y, x + w, y + h, win->saved);
        }
        xv_imageput(x, y, picture, COPY_PUT);
        int dx = x - ox, dy = y - oy;
        win->view.left = int16_t(win->view.left + dx);
        win->view.right = int16_t(win->view.right + dx);
        win->view.top = int16_t(win->view.top + dy);
        win->view.bottom = int16_t(win->view.bottom + dy);
        xv_imagefree(picture);
    }
    // The hot-key handler draws next without a callback around it.
    xv_viewtop();
}

static void xv_dispatch() {
    for (;;) {
        if (xv_top == nullptr) return;
        int px = ms_x, py = ms_y;
        xobject* win = xv_top;
        xobject* found = nullptr;
        do {
            if (win->x <= px && px <= win->x + win->w && win->y <= py && py <= win->y + win->h) {
                found = win;
                break;
            }
            win = win->wnext;
        } while (win != xv_top);
        if (found == nullptr) return;
        win = found;

        xv_mx = int16_t(px - win->x - XV_CLIENT_LEFT);
        xv_my = int16_t(py - win->y - XV_CLIENT_TOP);
        xv_hit = nullptr;
        if (win == xv_top && xv_mx >= 0 && xv_mx <= win->w - XV_LEASTW && xv_my >= 0 &&
            xv_my <= win->h - XV_LEASTH) {
            for (xobject* c = win->next; c != nullptr; c = c->next) {
                if (c->x <= xv_mx && xv_mx <= c->x + c->w && c->y <= xv_my && xv_my <= c->y + c->h) {
                    xv_hit = c;
                    break;
                }
            }
        }

        if (xv_hit != nullptr) {
            xobject* c = xv_hit;
            xv_viewclient(win);
            xv_mx = int16_t(xv_mx - c->x);
            xv_my = int16_t(xv_my - c->y);
            if (xv_event == XV_LEFTPRESS) {
                ms_hide();
                xv_boundtexts(c);
                switch (c->type) {
                    case XV_BUTTON: xv_pressbutton(c); break;
                    case XV_FIELD: xv_pressfield(c); break;
                    case XV_CHOICE: xv_presschoice(c); break;
                    case XV_PANEL: xv_presspanel(c); break;
                    default: break;
                }
                if (c->type != XV_CANVAS) xv_callback(c->action, c);
            } else if (xv_event == XV_RIGHTPRESS && c->popup != nullptr) {
                xv_popup(c->popup);
            }
            // Events of each kind over an object end here, keys included; a left press has run the
            // action first, except on a canvas.
            xv_callback(c->on_event, c);
            return;
        }

        // A press from no button held: 1001..1009.
        if (xv_event > XV_BUTTONCHANGE && xv_event < XV_BUTTONCHANGE + 10) {
            if (win != xv_top) {
                xv_show(win);
                // The next round finds this window on top, so one press both raises it and acts on
                // what lies under the pointer.
                if (xv_ok) continue;
                return;
            }
            if (xv_event == XV_RIGHTPRESS && win->popup != nullptr) {
                xv_popup(win->popup);
            } else if (xv_event > XV_RIGHTPRESS && win->closable) {
                // Using up the release here keeps it from reaching the window beneath as an event.
                xv_waitrelease();
                xv_close(win);
            } else if (xv_event == XV_LEFTPRESS) {
                xv_moveresize(win);
            }
        } else {
            xv_callback(win->on_event, win);
        }
        return;
    }
}

void xv_run(xobject* win) {
    xv_show(win);
    if (!xv_ok) return;
    xv_waitrelease();
    xv_quit = 0;
    do {
        // The wait needs a visible pointer: while an emulated one is hidden, ms_keyhit reports any
        // waiting key, and the arrow keys would become events instead of moving it.
        ms_show();
        xv_wait_event();
        xv_buttons = ms_buttons;
        // The handler draws as it likes, with or without the toolkit.
        ms_hide();
        if (xv_keyhandler) xv_keyhandler();
        xv_dispatch();
    } while (!xv_quit);
}
