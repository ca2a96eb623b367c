#include "xview/xview.h"

void xv_frame3d(int, int, int, int, int, int) {}
void xv_fillcolor(int) {}
void xv_viewscreen() {}
void xv_viewclient(xobject*) {}
void xv_viewtop() {}
void xv_clamp(int16_t*, int16_t*, int16_t*, int16_t*, int, int) {}
void xv_drawtitle(xobject*) {}
void xv_draw(xobject*, int) {}
void xv_show(xobject*) {}
void xv_settext(xobject*, const char*) {}
void xv_callback(xv_callback_fn, xobject*) {}
void xv_errbeep() {}
