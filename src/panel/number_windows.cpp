// The number windows stand still when the heap is nearly used up; callers
// still update the chip, so the tone follows every key.
#include "panel/number_windows.h"
#include <graphics.h>
#include <ports.h>
#include "panel/seven_segment.h"
#include "panel/state.h"
#include "xview/xview.h"

static const float atten_step_db = 0.75f;
static const int VGA_STATUS = 0x3DA;
static const int VGA_RETRACE = 0x08;

void draw_shown_frequency(int colour) { draw_number(shown_frequency(), 0.0f, colour, 0, digit_size); }

void show_frequency(xobject* obj) {
    if (memory_low()) return;
    digit_size = (int16_t)(obj->w / 140);
    if (digit_size <= 1) digit_size = 1;
    xv_settext(freq_win, freq_title);
    clearviewport();
    draw_shown_frequency(freq_color);
}

void show_attenuation(xobject* obj) {
    if (memory_low()) return;
    int size = obj->w / 100;
    if (size <= 1) size = 1;
    xv_settext(atten_win, atten_title);
    clearviewport();
    wait_retrace();
    draw_number((float)((double)car_atten * atten_step_db), 0.0f, LIGHTGRAY, 0, size);
}

void wait_retrace() {
    while (inportb(VGA_STATUS) & VGA_RETRACE) {}
    while (!(inportb(VGA_STATUS) & VGA_RETRACE)) {}
}
