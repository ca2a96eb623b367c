// The ring of shown windows, and the save-under images that let windows come
// and go without redrawing what they uncover.
//
// ximage: one heap block for the record, one per band.
//   nb      full bands of xv_blockrows rows: h / 60
//   bsize   bytes of a full band image, a (w + 1) x 60 area
//   lsize   bytes of the last band image, (w + 1) x (h mod 60 + 1)
//   v[]     nb + 1 band images (getimage layout), top band first
#include <cstddef>
#include <cstring>
#include <dos.h>
#include <graphics.h>
#include "xview/xview_private.h"

// Keeps open windows in a ring, from xv_top down through wnext, with xv_top->wprev at the back. A
// window's saved image holds the pixels beneath it; null means that only the plain desktop is
// there to repaint. To change the order, xv_lift takes affected windows off from front to back,
// relinks or rotates the ring, and puts them back from back to front. Image code works in screen
// coordinates, so xv_viewscreen must come first.
const int16_t xv_blockrows = 60;
int16_t xv_deskpicture = 0;
int16_t xv_mustsave = 0;
ximage* xv_tmpimage = nullptr;

enum { XV_HEAPCHECK_LINE = 74, XV_RECORD_LINE = 109, XV_BAND_LINE = 114, XV_LASTBAND_LINE = 118 };

// Heap cost of a block of s bytes: its header, rounded to paragraphs.
static uint16_t xv_cost(uint32_t s) { return uint16_t((s + 20) & 0xFFF0u); }

// Adds up the blocks xv_imagealloc would take. A height of 130 gives two full bands and a last one
// of 11 rows; the record then counts 6 + 4 * 3 = 18 bytes, which xv_cost turns into 32.
uint32_t xv_imagebytes(int x1, int y1, int x2, int y2) {
    if (x2 < x1) x2 = x1;
    if (y2 < y1) y2 = y1;
    int nb = (y2 - y1) / xv_blockrows;
    uint32_t header = xv_cost(6 + 4 * (nb + 1));
    uint32_t band = xv_cost(imagesize(x1, y1, x2, y1 + xv_blockrows - 1));
    uint32_t last = xv_cost(imagesize(x1, y1, x2, y1 + (y2 - y1) % xv_blockrows));
    return header + uint32_t(nb) * band + last;
}

// Freed blocks inside the heap can be larger than the space left at its end, so both are
// considered. The heap is checked first because the walk depends on its links.
uint32_t xv_largestfree() {
    if (heapcheck() == _HEAPCORRUPT) xv_assert_fail("heapcheck()!=_HEAPCORRUPT", XV_HEAPCHECK_LINE);
    uint32_t best = (uint32_t)coreleft();
    heapinfo hi;
    hi.ptr = nullptr;
    while (heapwalk(&hi) == _HEAPOK) {
        if (!hi.in_use && hi.size > best) best = (uint32_t)hi.size;
    }
    return best;
}

void xv_imagealloc(ximage** p, int w, int h) {
    // Negative sizes would index before the band array.
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    // An image has h + 1 rows, so the last band holds at least one: h = 120 gives two full bands
    // and a single row.
    int nb = h / xv_blockrows;
    *p = static_cast<ximage*>(farmalloc(offsetof(ximage, v) + sizeof(void*) * (nb + 1)));
    if (*p == nullptr) xv_assert_fail("*p!=NULL", XV_RECORD_LINE);
    (*p)->nb = int16_t(nb);
    (*p)->bsize = uint16_t(imagesize(0, 1, w, xv_blockrows));
    for (int i = 0; i < nb; ++i) {
        (*p)->v[i] = farmalloc((*p)->bsize);
        if ((*p)->v[i] == nullptr) xv_assert_fail("(*p)->v[i]!=NULL", XV_BAND_LINE);
    }
    (*p)->lsize = uint16_t(imagesize(0, 0, w, h % xv_blockrows));
    (*p)->v[nb] = farmalloc((*p)->lsize);
    if ((*p)->v[nb] == nullptr) xv_assert_fail("(*p)->v[nb]!=NULL", XV_LASTBAND_LINE);
}

void xv_imagefree(ximage* p) {
    if (p == nullptr) return;
    // The bands go first, as their pointers live in the record.
    for (int i = p->nb; i >= 0; --i) farfree(p->v[i]);
    farfree(p);
}

// The image must have been allocated for the same width and height. Rows 10 to 140 are read as
// 10-69, 70-129 and 130-140.
void xv_imageget(int x1, int y1, int x2, int y2, ximage* p) {
    int16_t shown = xv_pointeroff();
    int top = y1, bottom = y1 + xv_blockrows - 1;
    for (int i = 0; i <= p->nb; ++i) {
        if (bottom > y2) bottom = y2;
        getimage(x1, top, x2, bottom, p->v[i]);
        top = bottom + 1;
        bottom = top + xv_blockrows - 1;
    }
    xv_pointerback(shown);
}

void xv_imageput(int x, int y, ximage* p, int op) {
    int16_t shown = xv_pointeroff();
    for (int i = 0; i <= p->nb; ++i) putimage(x, y + xv_blockrows * i, p->v[i], op);
    xv_pointerback(shown);
}

// Both images must have the same dimensions, since the source's sizes govern the copy.
void xv_imagecopy(ximage* src, ximage* dst) {
    for (int i = 0; i < src->nb; ++i) std::memcpy(dst->v[i], src->v[i], src->bsize);
    std::memcpy(dst->v[src->nb], src->v[src->nb], src->lsize);
}

// On each axis the rectangle that starts first must reach the start of the other. Edges are
// inclusive: x = 0, w = 10 meets a rectangle starting at x = 10.
int16_t xv_overlaps(xobject* win, int x, int y, int w, int h) {
    int hx = win->x < x ? win->x + win->w >= x : win->x <= x + w;
    int vy = win->y < y ? win->y + win->h >= y : win->y <= y + h;
    return int16_t(hx && vy);
}

// Looks only at windows below win, stepping before it compares so that win is not tested against
// itself. Its wnext must already be set. A desktop picture always needs saving, because a plain
// fill cannot restore it.
int16_t xv_needsave(xobject* win, int x, int y, int w, int h) {
    if (xv_deskpicture) return 1;
    xobject* back = xv_top->wprev;
    for (xobject* cur = win; cur != back;) {
        cur = cur->wnext;
        if (xv_overlaps(cur, x, y, w, h)) return 1;
    }
    return 0;
}

// Acts on the xv_mustsave answer that the caller has just obtained from xv_needsave.
void xv_savebg(xobject* win) {
    if (!xv_mustsave) return;
    xv_viewscreen();
    xv_imagealloc(&win->saved, win->w, win->h);
    xv_imageget(win->x, win->y, win->x + win->w, win->y + win->h, win->saved);
}

void xv_takeoff(xobject* win, int release) {
    int16_t shown = xv_pointeroff();
    if (win->saved != nullptr) {
        xv_imageput(win->x, win->y, win->saved, COPY_PUT);
        if (release) {
            xv_imagefree(win->saved);
            win->saved = nullptr;
        }
    } else {
        setfillstyle(xv_deskpattern, xv_deskcolor);
        bar(win->x, win->y, win->x + win->w, win->y + win->h);
    }
    xv_pointerback(shown);
}

// Exchanges the window's screen area with its saved image. After the first call saved holds the
// window's own pixels; a second call puts them back and, with grab, keeps the background instead.
// Reuse copies into the existing bands and needs both grab and a saved image.
void xv_swapout(xobject* win, int grab, int reuse) {
    if (grab) {
        xv_imagealloc(&xv_tmpimage, win->w, win->h);
        xv_imageget(win->x, win->y, win->x + win->w, win->y + win->h, xv_tmpimage);
    } else {
        xv_tmpimage = nullptr;
    }
    xv_takeoff(win, !grab);
    if (reuse) {
        xv_imagecopy(xv_tmpimage, win->saved);
        xv_imagefree(xv_tmpimage);
    } else {
        win->saved = xv_tmpimage;
    }
    xv_tmpimage = nullptr;
}

static void xv_lift(xobject* win, int cycle);

void xv_restack(xobject* win, int cycle) {
    int16_t shown = xv_pointeroff();
    xv_lift(win, cycle);
    xv_pointerback(shown);
}

static void xv_lift(xobject* win, int cycle) {
    xv_ok = 1;
    xv_viewscreen();
    win->overlap = 0;

    // When cycling, win is the top window and the whole ring is affected; otherwise only the
    // windows from the top down to win are.
    xobject* last = cycle ? xv_top->wprev : win;
    // Read before relinking, while wprev still names the window just above win.
    xobject* firstback = cycle ? win : win->wprev;

    int32_t sum = 0;
    for (xobject* w = xv_top;; w = w->wnext) {
        if (w != win) {
            w->overlap = xv_overlaps(w, win->x, win->y, win->w, win->h);
            if (w->overlap) win->overlap = 1;
        }
        // Windows without an image will gain one that stays, so their sizes are reserved together;
        // the test below adds room for one temporary copy.
        if (w->overlap && w->saved == nullptr) sum += w->savedsize;
        if (w == last) break;
    }
    for (xobject* w = xv_top;; w = w->wnext) {
        // All sizes are tested before the first swap, so a failure leaves the screen and the ring
        // order unchanged.
        if (w->overlap && (int32_t)xv_largestfree() - sum < w->savedsize) {
            xv_errbeep();
            return;
        }
        if (w == last) break;
    }
    // Front to back, so each window is fully uncovered when its pixels are taken.
    for (xobject* w = xv_top;; w = w->wnext) {
        if (w->overlap) xv_swapout(w, 1, w->saved != nullptr);
        if (w == last) break;
    }

    xobject* front;
    if (!cycle) {
        win->wprev->wnext = win->wnext;
        win->wnext->wprev = win->wprev;
        win->wnext = xv_top;
        win->wprev = xv_top->wprev;
        xv_top->wprev->wnext = win;
        xv_top->wprev = win;
        front = win;
    } else {
        // Cycling changes no links: moving xv_top one step makes the old top the backmost.
        front = win->wnext;
    }
    xv_top = front;

    // Back to front in the new order, so each background is taken with the lower windows already
    // in place.
    for (xobject* w = firstback;; w = w->wprev) {
        if (w->overlap) {
            xv_mustsave = xv_needsave(w, w->x, w->y, w->w, w->h);
            xv_swapout(w, xv_mustsave, xv_mustsave);
        }
        if (w == front) break;
    }
}

void xv_cycle() {
    if (xv_top == nullptr) return;
    int16_t shown = xv_pointeroff();
    xv_restack(xv_top, 1);
    if (xv_ok) xv_viewtop();
    xv_pointerback(shown);
}

void xv_close(xobject* win) {
    if (!win->open) return;
    int16_t shown = xv_pointeroff();
    // Raised first, because a saved image matches the screen only while nothing lies over the
    // window.
    xv_show(win);
    if (!xv_ok) {
        xv_pointerback(shown);
        return;
    }
    xv_viewscreen();
    xv_takeoff(win, 1);
    win->open = 0;
    // Closing the only window empties the ring and asks the program to quit.
    if (win->wnext == win) {
        xv_quit = 1;
        xv_top = nullptr;
    } else {
        xv_top = win->wnext;
        xv_viewtop();
        win->wnext->wprev = win->wprev;
        win->wprev->wnext = win->wnext;
    }
    // The action runs once the window is off the screen and out of the ring; the record is not
    // freed here.
    xv_callback(win->action, win);
    xv_pointerback(shown);
}
