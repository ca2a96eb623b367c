#include "xview/mouse.h"

int16_t ms_x = 0, ms_y = 0;
int16_t ms_buttons = 0;
int16_t ms_xscale = 1;
int16_t ms_visible = 0;
int16_t ms_keyflag = 0;
int16_t ms_emulated = 0;
int16_t ms_step = 1;

void ms_init() {}
void ms_show() {}
void ms_hide() {}
void ms_setpos(int, int) {}
void ms_poll() {}
int16_t ms_keyhit() { return 0; }
void xv_waitrelease() {}
