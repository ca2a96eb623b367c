#include "xview/xview.h"

void xv_print(xobject*, const char*) {}
void xv_panelclear(xobject*, int16_t*) {}
void xv_ringnext(uint16_t*, int) {}
void xv_ringprev(uint16_t*, int) {}
uint16_t xv_ringdist(int, int, int) { return 0; }
