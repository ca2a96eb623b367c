#include "xview/xview.h"

void xv_popup(xobject*) {}
