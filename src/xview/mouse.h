// The mouse pointer: one position and one set of button bits, from the
// int 33h driver or, without one, from the keyboard.
#pragma once
#include <cstdint>

// Nonzero while the pointer is on the screen. The rest of the pointer's
// state is the toolkit's own (xview_private.h).
extern int16_t ms_visible;

void ms_init();
void ms_show();
void ms_hide();
void ms_setpos(int x, int y);
void ms_poll();
int16_t ms_keyhit();
void xv_waitrelease();
// Drawing operations take the pointer off the screen first and give it back
// as they found it: xv_pointeroff hides it and tells whether it was shown.
int16_t xv_pointeroff();
void xv_pointerback(int16_t shown);
