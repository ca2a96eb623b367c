// Graphics start-up: the mode, the pointer, a colour scheme that suits the
// number of colours, and a fresh desktop.
//
// Colour scheme by highest colour number:
//   colours  face sunk light bg  cur text ins desk
//   >= 4      7    2    15   15  12   1   14   3
//   2 or 3    1    2     3    3   3   0    2   1
//   1         0    1     1    1   1   0    1   1
#include <cstdlib>
#include <dos.h>
#include <graphics.h>
#include "xview/xview_private.h"

void xv_initgraph(int driver, int mode) {
    const char* path = std::getenv("TCBGI");
    int d = driver, m = mode;
    initgraph(&d, &m, path ? path : "");
    int result = graphresult();
    if (result != grOk) {
        restorecrtmode();
        // A line of its own: on the text screen a bare line feed keeps the column.
        dos_puts(grapherrormsg(result));
        return;
    }
    ms_init();
    int maxcolor = getmaxcolor();
    // clang-format off
    if (maxcolor < 4) {
        xv_face = 1; xv_sunk = 2; xv_light = 3; xv_bgcolor = 3;
        xv_curcolor = 3; xv_textcolor = 0; xv_inscolor = 2; xv_deskcolor = 1;
    }
    if (maxcolor == 1) {
        xv_face = 0; xv_sunk = 1; xv_light = 1; xv_bgcolor = 1;
        xv_curcolor = 1; xv_inscolor = 1;
    }
    // clang-format on
    if (getmaxx() == 319) ms_xscale = 2;
    if (!xv_deskpicture) {
        setfillstyle(xv_deskpattern, xv_deskcolor);
        bar(0, 0, getmaxx(), getmaxy());
    }
    xv_insert = 0;
    xv_top = nullptr;
    xv_keyhandler = xv_nokey;
}
