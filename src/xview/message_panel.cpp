// Text panels: text appended to a ring of cap + 1 positions, shown a page at
// a time in the small stroked font, with a scroll bar whose thumb shows the
// page's place in the text held.
//
// Page layout, from the panel's top-left corner:
//   line start cx 3, first line cy 0, 8 pixels a line
//   a character fits while cx + 7 <= textw, a line while cy + 12 <= h
//   scroll bar from textw + 3 to textw + 13: arrows in the top and bottom
//   10 pixels, the track between
#include <graphics.h>
#include "xview/xview_private.h"

enum { XV_LF = 10, XV_CR = 13, XV_LINE = 8, XV_MARGIN = 3 };

void xv_ringnext(uint16_t* pos, int n) { *pos = *pos >= n ? 0 : uint16_t(*pos + 1); }

void xv_ringprev(uint16_t* pos, int n) { *pos = *pos == 0 ? uint16_t(n) : uint16_t(*pos - 1); }

uint16_t xv_ringdist(int a, int b, int n) {
    int m = n + 1;
    return uint16_t(((a + b) % m + m) % m);
}

void xv_panelclear(xobject* p, int16_t* pages) {
    p->cx = XV_MARGIN;
    p->cy = 0;
    int16_t shown = xv_pointeroff();
    bar3d(p->x, p->y, p->x + p->textw, p->y + p->h, 0, 0);
    xv_pointerback(shown);
    p->top = p->drawpos;
    (*pages)++;
}

void xv_print(xobject* p, const char* text) {
    int16_t pages = 0;
    int n = p->cap;
    int16_t shown = xv_pointeroff();
    xobject* win = p->parent;
    if (win != xv_top) xv_show(win);
    if (win == xv_top) {
        xv_viewclient(xv_top);
        setfillstyle(SOLID_FILL, p->bg);
        setcolor(p->fg);
        if (xv_pagelimit == -1) p->drawpos = p->tail;

        for (const char* s = text ? text : ""; *s; ++s) {
            p->ring[p->tail] = *s;
            xv_ringnext(&p->tail, n);
            if (p->tail == p->head) {
                if (p->top == p->head) xv_ringnext(&p->top, n);
                if (p->drawpos == p->head) xv_ringnext(&p->drawpos, n);
                xv_ringnext(&p->head, n);
            }
        }

        if (p->drawpos == p->tail) {
            xv_panelclear(p, &pages);
        } else {
            settextstyle(SMALL_FONT, HORIZ_DIR, 4);
            while (p->drawpos != p->tail) {
                char c = p->ring[p->drawpos];
                if (p->cx + 7 > p->textw && c != XV_CR) {
                    p->cx = XV_MARGIN;
                    p->cy = int16_t(p->cy + XV_LINE);
                }
                if (p->cy + 12 > p->h) {
                    if (pages == xv_pagelimit) break;
                    xv_panelclear(p, &pages);
                }
                if (c == XV_LF) {
                    p->cy = int16_t(p->cy + XV_LINE);
                } else if (c == XV_CR) {
                    p->cx = XV_MARGIN;
                } else {
                    char one[2] = {c, '\0'};
                    moveto(p->x + p->cx, p->y + p->cy);
                    outtext(one);
                    p->cx = int16_t(getx() - p->x);
                }
                xv_ringnext(&p->drawpos, n);
            }
        }

        settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
        xv_fillcolor(xv_sunk);
        int track = p->h > 20 ? p->h - 20 : 0;
        int total = xv_ringdist(p->tail, -p->head, n);
        int len, top;
        if (total == 0) {
            len = track;
            top = p->y + 10;
        } else {
            len = int((double)track * xv_ringdist(p->drawpos, -p->top, n) / total);
            top = p->y + 10 + int((double)track * xv_ringdist(p->top, -p->head, n) / total);
        }
        int bx = p->x + p->textw;
        bar(bx + 5, p->y + 10, bx + 11, top);
        bar(bx + 5, top + len, bx + 11, p->y + p->h - 10);
        if (len > 0) xv_frame3d(bx + 5, top, 6, len, 0, 1);
        xv_viewtop();
    }
    xv_pagelimit = -1;
    xv_pointerback(shown);
}
