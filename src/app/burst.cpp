// Burst mode: the tone keyed on and off until a key waits. The key is left
// in the buffer so that it becomes the next event of the loop.
#include "app/burst.h"
#include <conio.h>
#include <dos.h>
#include "app/front_panel.h"
#include "app/generator.h"
#include "fm/fm.h"
#include "xview/xview.h"

enum { BURST_UNIT_MS = 10 };

int16_t burst_on_time = 1, burst_off_time = 1;

static const int16_t burst_times[7] = {1, 2, 5, 10, 20, 100, 500};  // units of BURST_UNIT_MS

static void set_time(int16_t* time, const xobject* choice) {
    if (choice->sel >= 1 && choice->sel <= 7) *time = burst_times[choice->sel - 1];
}

void burst_on_changed(xobject* choice) { set_time(&burst_on_time, choice); }
void burst_off_changed(xobject* choice) { set_time(&burst_off_time, choice); }

void burst() {
    freq_color = FREQ_COLOR_BURST;
    show_frequency(freq_win);
    for (;;) {
        fm_key_on(1);
        xv_show(freq_win);
        delay((unsigned)(burst_on_time * BURST_UNIT_MS));
        fm_key_off(1);
        delay((unsigned)(burst_off_time * BURST_UNIT_MS));
        if (kbhit()) break;
    }
    fm_key_off(1);
    freq_color = FREQ_COLOR_OFF;
    show_frequency(freq_win);
}
