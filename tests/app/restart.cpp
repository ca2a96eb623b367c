#include "restart.h"

#include "app/front_panel.h"
#include "app/generator.h"
#include "app/main.h"
#include "xview/xview.h"

void restart_generator() {
    freq_number = START_FNUM;
    base_freq = START_FREQ;
    fs_step = 1.0f;
    mult_item = mult_prev = 2;
    mult_factor = 1.0f;
    mult_free = 1;
    freq_color = 10;
    car_atten = mod_atten = 0;
    tone_on = 0;
    fs_choice->sel = 1;
    mult_choice->sel = 2;
    wave_choice->sel = 1;
    init_generator();
    xv_close(freq_win);
    xv_close(atten_win);
    xv_show(main_win);
}
