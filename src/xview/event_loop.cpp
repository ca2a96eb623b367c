#include "xview/xview.h"

void xv_run(xobject*) {}
