#include "xview/xview.h"

uint32_t xv_imagebytes(int, int, int, int) { return 0; }
uint32_t xv_largestfree() { return 0; }
void xv_imagealloc(ximage** p, int, int) { *p = nullptr; }
void xv_imagefree(ximage*) {}
void xv_imageget(int, int, int, int, ximage*) {}
void xv_imageput(int, int, ximage*, int) {}
void xv_imagecopy(ximage*, ximage*) {}
int16_t xv_overlaps(xobject*, int, int, int, int) { return 0; }
int16_t xv_needsave(xobject*, int, int, int, int) { return 0; }
void xv_savebg(xobject*) {}
void xv_takeoff(xobject*, int) {}
void xv_swapout(xobject*, int, int) {}
void xv_restack(xobject*, int) {}
void xv_cycle() {}
void xv_close(xobject*) {}
