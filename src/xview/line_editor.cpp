#include "xview/xview.h"

void xv_editline(char*, int, int, int, int) {}
