#include "xview/xview.h"

void xv_initgraph(int, int) {}
