// Drawing of windows and their children with 3-D boxes.
//
// Window geometry, from its top-left corner (x, y), size w x h:
//   frame        raised box (x, y)-(x + w, y + h)
//   title bar    sunken box (x + 5, y + 5)-(x + w - 5, y + 17)
//   client area  (x + 5, y + 22)-(x + w - 5, y + h - 5)
//   resize grip  staircase from (x + w - 9, y + h) to (x + w, y + h - 9)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dos.h>
#include <graphics.h>
#include "xview/xview_private.h"

// Draws windows and their children with graphics.h calls, taking each position from the object's
// own fields. xv_show puts a window on top of the ring and, if it was closed, saves what lies
// beneath and hands it to xv_draw, which picks a routine by type; a window's routine comes back to
// xv_draw for each child. Coordinates are relative to the current viewport, so screen, window or
// client area must be selected before drawing. xv_inwindow is set while children are painted in
// full, and xv_ok tells callers whether showing worked.
enum { XV_BEEP_HZ = 1000, XV_BEEP_MS = 10 };

// With only two colours a face cannot be told apart by a solid fill, so the halftone pattern
// stands in for it.
void xv_fillcolor(int colour) {
    if (getmaxcolor() == 1)
        setfillpattern(xv_halftone, colour);
    else
        setfillstyle(SOLID_FILL, colour);
}

// Corners are inclusive, so the box covers w + 1 by h + 1 pixels. The pen goes round in one path:
// left and top in the first colour, then right and bottom in the second, which therefore owns the
// two corners where the colours meet.
void xv_frame3d(int x, int y, int w, int h, int sunken, int filled) {
    int16_t shown = xv_pointeroff();
    int tl = sunken ? xv_dark : xv_light;
    int br = sunken ? xv_light : xv_dark;
    int face = sunken ? xv_sunk : xv_face;
    if (filled) {
        xv_fillcolor(face);
        // The fill stays one pixel inside, leaving the border to the lines.
        bar(x + 1, y + 1, x + w - 1, y + h - 1);
    }
    moveto(x, y + h);
    setcolor(tl);
    lineto(x, y);
    lineto(x + w, y);
    setcolor(br);
    lineto(x + w, y + h);
    lineto(x, y + h);
    xv_pointerback(shown);
}

// Makes coordinates absolute screen positions, with clipping off.
void xv_viewscreen() { setviewport(0, 0, getmaxx(), getmaxy(), 0); }

void xv_viewclient(xobject* win) {
    // Never inverted, even for a window whose fields were set below its frame.
    int left = win->x + XV_CLIENT_LEFT, top = win->y + XV_CLIENT_TOP;
    setviewport(left, top, std::max(left, win->x + win->w - XV_CLIENT_RIGHT),
                std::max(top, win->y + win->h - XV_CLIENT_BOTTOM), 1);
}

// Selects the view last recorded for the top window: its client area, or the inside of a canvas if
// one has been drawn since. With no window shown the viewport stays as it is.
void xv_viewtop() {
    if (xv_top == nullptr) return;
    const xv_viewport& v = xv_top->view;
    setviewport(v.left, v.top, v.right, v.bottom, v.clip);
}

// Size is settled before position, because the position test uses the corrected size. With maxx
// 639, x = 600 and w = 100 give x = 539.
void xv_clamp(int16_t* x, int16_t* y, int16_t* w, int16_t* h, int minw, int minh) {
    int maxx = getmaxx(), maxy = getmaxy();
    // A rectangle never turns inside out, whatever minimum it is given.
    if (minw < 0) minw = 0;
    if (minh < 0) minh = 0;
    if (*w < minw)
        *w = int16_t(minw);
    else if (*w > maxx)
        *w = int16_t(maxx);
    if (*h < minh)
        *h = int16_t(minh);
    else if (*h > maxy)
        *h = int16_t(maxy);
    if (*x < 0)
        *x = 0;
    else if (*x + *w > maxx)
        *x = int16_t(maxx - *w);
    if (*y < 0)
        *y = 0;
    else if (*y + *h > maxy)
        *y = int16_t(maxy - *h);
}

// Counts 8 pixels per character plus 4 of padding, so "Ok" takes 20.
static int xv_textpixels(const char* s) { return 8 * (int)strnlen(s, XV_TEXTLEN) + 4; }

void xv_clampwindow(xobject* win, int16_t* x, int16_t* y, int16_t* w, int16_t* h) {
    xv_clamp(x, y, w, h, std::max<int>(win->minw, XV_LEASTW), std::max<int>(win->minh, XV_LEASTH));
}

// Gives how many characters of a field fit before the window's right edge, at most len. With x =
// 10, caption "Name", a 200 pixel wide window and len 20, the text starts at 49 and (200 - 9 - 49)
// / 8 leaves 17 cells.
int xv_fieldcells(xobject* f) {
    int at = f->x + xv_textpixels(f->text) + 3;
    int room = (f->parent->w - 9 - at) / 8;
    return std::max(0, std::min<int>(f->len, room));
}

// Leaves the viewport on the whole window; xv_drawwindow relies on this for the resize grip.
void xv_drawtitle(xobject* win) {
    int16_t shown = xv_pointeroff();
    xv_boundtexts(win);
    setviewport(win->x, win->y, win->x + win->w, win->y + win->h, 1);
    xv_frame3d(5, 5, win->w - 10, 12, 1, 1);
    setcolor(win->fg);
    settextjustify(CENTER_TEXT, TOP_TEXT);
    char title[XV_TEXTLEN];
    std::memcpy(title, win->text, sizeof title);
    title[XV_TEXTLEN - 1] = '\0';
    // The title is cut in the local copy, so the stored text stays whole. A window 99 wide has
    // room for 11 characters.
    int room = (win->w - 10) / 8;
    if (room < 0) room = 0;
    if ((int)std::strlen(title) > room) title[room] = '\0';
    outtextxy(win->w / 2, 8, title);
    // The other drawing routines give the top-left corner of their text, so centring must not
    // outlast this call.
    settextjustify(LEFT_TEXT, TOP_TEXT);
    xv_pointerback(shown);
}

static void xv_storeview(xobject* win) {
    viewporttype vp;
    getviewsettings(&vp);
    win->view = {int16_t(vp.left), int16_t(vp.top), int16_t(vp.right), int16_t(vp.bottom), int16_t(vp.clip)};
}

// Canvases and panels reach the right and bottom edges of the client area.
static void xv_stretch(xobject* obj) {
    xobject* win = xv_top ? xv_top : obj->parent;
    // Width and height stretch independently, so a child can keep a fixed width and still follow
    // the bottom edge.
    if (obj->fillw) obj->w = int16_t(win->w - XV_LEASTW - obj->x);
    if (obj->fillh) obj->h = int16_t(win->h - XV_LEASTH - obj->y);
}

static void xv_drawpicture(xobject* obj, int x, int y) {
    int16_t w = obj->w, h = obj->h;
    xv_loadbmp(x, y, &w, &h, &obj->image, obj->text);
    // A missing picture keeps the object's last size.
    if (xv_bmpdrawn) {
        obj->w = w;
        obj->h = h;
    }
}

static void xv_drawpanel(xobject* p) {
    xv_stretch(p);
    // The text gives up 13 pixels: a gap of 3 and a scroll bar of 10. With w = 213 the text is 200
    // wide and the bar runs from x + 203 to x + 213.
    p->textw = int16_t(p->w - 13);
    int x = p->x, y = p->y, tw = p->textw;
    xv_frame3d(x + tw + 3, y, 10, p->h, 1, 1);

    int X = x + tw + 5, Y = y + 8;
    setcolor(xv_dark);
    moveto(X, Y);
    lineto(X + 6, Y);
    lineto(X + 3, Y - 6);
    lineto(X, Y - 1);
    xv_fillcolor(xv_face);
    // The fill stops at the outline colour, so the outline must be closed in one colour first; the
    // contrasting edge is drawn over it afterwards.
    floodfill(X + 2, Y - 3, xv_dark);
    setcolor(xv_light);
    line(X, Y - 1, X + 3, Y - 6);

    Y = y + p->h - 8;
    setcolor(xv_light);
    moveto(X, Y);
    lineto(X + 6, Y);
    lineto(X + 3, Y + 6);
    lineto(X, Y + 1);
    xv_fillcolor(xv_face);
    floodfill(X + 2, Y + 3, xv_light);
    setcolor(xv_dark);
    line(X + 6, Y, X + 3, Y + 6);

    p->cy = p->h;
    p->drawpos = p->top;
    xv_pagelimit = 1;
    xv_print(p, "");
    // Siblings drawn after the panel expect client coordinates.
    xv_viewclient(p->parent);
}

// A field's or choice's caption, left of its box or items; it sets the
// width the box or items start from.
static void xv_drawcaption(xobject* obj) {
    // Each draw starts again from the caption width, so what xv_drawfield and xv_drawchoice add to
    // w does not pile up over redraws.
    obj->w = int16_t(xv_textpixels(obj->text));
    if (xv_inwindow) {
        setcolor(obj->fg);
        outtextxy(obj->x + 3, obj->y + 3, obj->text);
    }
}

// Works in three coordinate systems in turn: the screen for the frame, the window for title and
// grip, the client area for children.
static void xv_drawwindow(xobject* win) {
    xv_viewscreen();
    xv_frame3d(win->x, win->y, win->w, win->h, 0, 1);
    xv_drawtitle(win);
    setcolor(xv_light);
    moveto(win->w - 9, win->h);
    linerel(0, -4);
    linerel(5, 0);
    linerel(0, -5);
    linerel(4, 0);
    xv_viewclient(win);
    // Recorded before the children are drawn, so that a canvas among them can replace it with its
    // own view.
    xv_storeview(win);
    xv_inwindow = 1;
    // The list runs newest first, so where children overlap the older one ends up on top.
    for (xobject* c = win->next; c != nullptr; c = c->next) xv_draw(c, 0);
    xv_inwindow = 0;
}

static void xv_drawbutton(xobject* b, int pressed) {
    if (b->picture) {
        if (xv_inwindow) {
            xv_drawpicture(b, b->x + 3, b->y + 3);
            if (xv_bmpdrawn) {
                // The margin of 3 on each side is added only after xv_drawpicture has stored a
                // fresh size; otherwise the button would grow with each draw.
                b->w = int16_t(b->w + 6);
                b->h = int16_t(b->h + 6);
            }
        }
        // Not filled, so a change of pressed state leaves the picture intact.
        xv_frame3d(b->x, b->y, b->w, b->h, pressed, 0);
    } else {
        b->w = int16_t(xv_textpixels(b->text));
        xv_frame3d(b->x, b->y, b->w, b->h, pressed, 1);
        setcolor(b->fg);
        outtextxy(b->x + 3, b->y + 3, b->text);
    }
}

static void xv_drawlabel(xobject* l) {
    if (l->picture) {
        if (xv_inwindow) xv_drawpicture(l, l->x, l->y);
    } else {
        l->w = int16_t(xv_textpixels(l->text));
        setcolor(l->fg);
        outtextxy(l->x + 3, l->y + 3, l->text);
    }
}

static void xv_drawfield(xobject* f) {
    xv_drawcaption(f);
    // For numeric kinds the value rules: buf is rewritten from ival or rval at each draw, and
    // edits left only in buf are lost. A text field shows buf itself.
    if (f->kind == XV_FIELD_INTEGER)
        std::snprintf(f->buf, sizeof f->buf, "%.15g", (double)f->ival);
    else if (f->kind == XV_FIELD_REAL)
        std::snprintf(f->buf, sizeof f->buf, "%.15g", f->rval);
    // The width follows len and not the current text: 20 characters give 164 pixels.
    int bw = 8 * f->len + 4;
    int x = f->x + f->w;
    xv_frame3d(x, f->y + 10, bw, 2, 0, 1);
    xv_fillcolor(xv_face);
    // Clears the row of old characters, since outtextxy does not paint a background.
    bar(x + 3, f->y, x + bw - 3, f->y + 7);
    char shown[XV_TEXTLEN];
    std::memcpy(shown, f->buf, sizeof shown);
    shown[XV_TEXTLEN - 1] = '\0';
    int cells = xv_fieldcells(f);
    if (cells < XV_TEXTLEN) shown[cells] = '\0';
    setcolor(f->fg);
    outtextxy(x + 3, f->y, shown);
    f->w = int16_t(f->w + bw);
}

static void xv_drawchoice(xobject* c) {
    xv_drawcaption(c);
    // An exclusive choice holds a 1-based item number in sel, the other kind a bit mask. So sel =
    // 3 sinks item 3 in the first case, while sel = 5 sinks items 1 and 3 in the second.
    unsigned bits;
    if (c->exclusive)
        bits = (c->sel >= 1 && c->sel <= 16) ? 1u << (c->sel - 1) : 0u;
    else
        bits = uint16_t(c->sel);
    for (int k = 1; k <= c->count && k <= XV_MAXITEMS; ++k) {
        const char* item = c->items[k - 1] ? c->items[k - 1] : "";
        int iw = 8 * (int)std::strlen(item) + 5;
        int x = c->x + c->w;
        // Items past the sixteenth have no bit and are drawn raised.
        int on = k <= 16 && (bits & (1u << (k - 1)));
        xv_frame3d(x, c->y, iw - 1, c->h, on, 1);
        setcolor(c->fg);
        outtextxy(x + 3, c->y + 3, item);
        // The running width is also the left edge of the next item.
        c->w = int16_t(c->w + iw);
    }
}

static void xv_drawcanvas(xobject* c) {
    setcolor(c->fg);
    setfillstyle(SOLID_FILL, c->bg);
    xv_stretch(c);
    bar3d(c->x, c->y, c->x + c->w, c->y + c->h, 0, 0);
    xobject* win = xv_top ? xv_top : c->parent;
    // The view is in screen coordinates, one pixel inside the outline. A window at (100, 50) with
    // a 200 x 100 canvas at (0, 0) gives (106, 73)-(304, 171). It must be stored before the
    // callback, which draws through it.
    win->view = {int16_t(win->x + c->x + 6), int16_t(win->y + c->y + 23), int16_t(win->x + c->x + c->w + 4),
                 int16_t(win->y + c->y + c->h + 21), 1};
    xv_callback(c->action, c);
}

// Texts are terminated before any routine measures or prints them. Types without a case, such as
// menus, draw nothing.
void xv_draw(xobject* obj, int pressed) {
    int16_t pointer = xv_pointeroff();
    xv_boundtexts(obj);
    switch (obj->type) {
        case XV_WINDOW: xv_drawwindow(obj); break;
        case XV_BUTTON: xv_drawbutton(obj, pressed); break;
        case XV_LABEL: xv_drawlabel(obj); break;
        case XV_FIELD: xv_drawfield(obj); break;
        case XV_CHOICE: xv_drawchoice(obj); break;
        case XV_CANVAS: xv_drawcanvas(obj); break;
        case XV_PANEL: xv_drawpanel(obj); break;
        default: break;
    }
    xv_pointerback(pointer);
}

static void xv_showwindow(xobject* win) {
    xv_ok = 1;
    int started = 0;
    if (xv_top == nullptr) {
        xv_top = win;
        // A lone window is its own neighbour, so the linking below needs no special case.
        win->wprev = win->wnext = win;
        started = 1;
    }
    if (win->open) {
        if (win != xv_top) {
            xv_restack(win, 0);
            if (xv_ok) xv_viewtop();
        }
        return;
    }
    win->wprev = xv_top->wprev;
    // Only the new window's links are set here, because xv_needsave follows them. The ring itself
    // does not change until memory is known to suffice.
    win->wnext = xv_top;
    xv_clampwindow(win, &win->x, &win->y, &win->w, &win->h);
    win->savedsize = (int32_t)xv_imagebytes(win->x, win->y, win->x + win->w, win->y + win->h);
    xv_mustsave = xv_needsave(win, win->x, win->y, win->w, win->h);
    if (xv_mustsave && xv_largestfree() < (uint32_t)win->savedsize) {
        // The ring only ever holds open windows.
        if (started) xv_top = nullptr;
        xv_errbeep();
        return;
    }
    xv_top->wprev->wnext = win;
    xv_top->wprev = win;
    xv_top = win;
    // The background must be taken before the window is painted over it.
    xv_savebg(win);
    win->open = 1;
    xv_draw(win, 1);
    xv_viewtop();
    // Moves the pointer to the middle of the title bar or near the centre of the focused child; 28
    // is the client offset of 22 plus half the default height of 12.
    if (win->focus != nullptr) {
        xobject* f = win->focus;
        if (f == win)
            ms_setpos(win->x + win->w / 2, win->y + 11);
        else
            ms_setpos(win->x + f->x + f->w / 2 + 5, win->y + f->y + 28);
    }
}

void xv_show(xobject* win) {
    int16_t shown = xv_pointeroff();
    xv_showwindow(win);
    xv_pointerback(shown);
}

void xv_settext(xobject* obj, const char* text) {
    // Passing the object's own text redraws it without copying a string onto itself.
    if (text != obj->text) {
        std::strncpy(obj->text, text ? text : "", XV_TEXTLEN - 1);
        obj->text[XV_TEXTLEN - 1] = '\0';
    }
    if (obj->type == XV_MENU) return;
    int16_t shown = xv_pointeroff();
    xobject* win = obj->type == XV_WINDOW ? obj : obj->parent;
    // Changing a text also opens the window or brings it to the front.
    xv_show(win);
    if (!xv_ok) {
        // A failed restack leaves the full-screen viewport selected.
        xv_viewtop();
        xv_pointerback(shown);
        return;
    }
    if (obj->type == XV_WINDOW) {
        xv_drawtitle(obj);
    } else {
        xv_viewclient(win);
        xv_fillcolor(xv_face);
        // Erases with the old size, because drawing recomputes w and a shorter text would leave
        // remains.
        bar(obj->x, obj->y, obj->x + obj->w, obj->y + obj->h);
        xv_inwindow = 1;
        xv_draw(obj, 0);
        xv_inwindow = 0;
    }
    xv_viewtop();
    xv_pointerback(shown);
}

// Runs user code in the top window's view, then puts back the caller's viewport and the default
// text, line and write modes. Colour and fill stay as the callback left them, so drawing code sets
// its own.
void xv_callback(xv_callback_fn fn, xobject* obj) {
    if (fn == xv_nop || fn == nullptr) return;
    viewporttype vp;
    getviewsettings(&vp);
    if (xv_top != nullptr) xv_viewtop();
    ms_hide();
    fn(obj);
    setviewport(vp.left, vp.top, vp.right, vp.bottom, vp.clip);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    setlinestyle(SOLID_LINE, 0, 1);
    setwritemode(COPY_PUT);
}

// Besides the beep this is the failure signal: callers test xv_ok afterwards.
void xv_errbeep() {
    sound(XV_BEEP_HZ);
    delay(XV_BEEP_MS);
    nosound();
    xv_ok = 0;
}
