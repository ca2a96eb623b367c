#include "xview/xview.h"

void xv_loadbmp(int, int, int16_t* w, int16_t* h, ximage** image, const char*) { *w = 0; *h = 0; *image = nullptr; }
