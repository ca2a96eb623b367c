// The mouse pointer: one position and one set of button bits, from the
// int 33h driver or, without one, from the keyboard.
#pragma once
#include <cstdint>

extern int16_t ms_x, ms_y;
extern int16_t ms_buttons;
extern int16_t ms_xscale;
extern int16_t ms_visible;
extern int16_t ms_keyflag;
extern int16_t ms_emulated;
extern int16_t ms_step;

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
