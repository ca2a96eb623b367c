// The generator: FM channel 1 playing one steady tone, and the two number
// windows that show it. FREQ keys step base_freq and derive the F-number
// from it, so the tone never drifts from repeated rounding.
#include "app/generator.h"
#include <dos.h>
#include <graphics.h>
#include "app/front_panel.h"
#include "app/seven_segment.h"
#include "measure/sweep.h"
#include "xview/xview.h"

enum { LOW_MEMORY = 30000, FNUM_MAX = 1000, ATTEN_MAX = 63, MULT_REFUSAL_MS = 2000, REF_FLASH_MS = 500 };

int16_t freq_number = START_FNUM;
float base_freq = START_FREQ;
float fs_step = 1.0f;
int16_t mult_item = 2;
float mult_factor = 1.0f;
int16_t mult_prev = 2;
int16_t mult_free = 1;
int16_t freq_color = FREQ_COLOR_OFF;
int16_t digit_size = 2;
int16_t car_atten = 0, mod_atten = 0;
int16_t tone_on = 0;
float ref_freq = 500.0f;
fm_voice tone_voice = {};

static const float base_freq_max = 765.0f;
static const float fs_steps[6] = {1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 100.0f};
static const float mult_factors[7] = {0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f};
const char freq_title[] = "frequency";
const char atten_title[] = "attenuation in dB";
static const char mult_refusal[] = "SWEEP ONLY WITHIN ONE MULTIPLIER\r\n";
static const float atten_step_db = 0.75f;

float shown_frequency()
{
    return (float)((double)freq_number / (double)fnum_per_hz * (double)mult_factor);
}

// The number displays stand still when the heap is nearly used up; the
// chip is still updated, so the tone follows every key.
static bool display_ok()
{
    return coreleft() > LOW_MEMORY;
}

static void draw_shown(int colour)
{
    draw_number(shown_frequency(), 0.0f, colour, 0, digit_size);
}

static void retune(int clamp_top)
{
    // Both floats widen to double, whose product is exact, before truncation.
    long f = (long)((double)base_freq * (double)fnum_per_hz);
    if (clamp_top && f > FNUM_MAX)
        f = FNUM_MAX;
    if (!clamp_top && f < 0)
        f = 1;
    freq_number = (int16_t)f;
    fm_set_fnum(1, freq_number);
    if (!display_ok())
        return;
    xv_settext(freq_win, freq_title);
    draw_shown(freq_color);
}

void freq_up()
{
    if (xv_top != freq_win)
        show_frequency(freq_win);
    base_freq = (float)((double)base_freq + (double)fs_step);
    if (base_freq > base_freq_max)
        base_freq = base_freq_max;
    retune(1);
}

void freq_down()
{
    if (xv_top != freq_win)
        show_frequency(freq_win);
    base_freq = (float)((double)base_freq - (double)fs_step);
    // Below zero restarts at 1 Hz, so 1.0 -> 0.0 -> 1.0 with FS 1.
    if (base_freq < 0.0f)
        base_freq = 1.0f;
    retune(0);
}

void fs_changed(xobject* choice)
{
    if (choice->sel >= 1 && choice->sel <= 6)
        fs_step = fs_steps[choice->sel - 1];
}

void mult_changed(xobject* choice)
{
    if (!mult_free) {
        choice->sel = mult_prev;
        xv_show(main_win);
        xv_draw(choice, 1);
        xv_show(msg_win);
        xv_print(msg_panel, mult_refusal);
        delay(MULT_REFUSAL_MS);
        xv_close(msg_win);
        return;
    }
    mult_item = choice->sel;
    fm_set_block(1, mult_item);
    if (mult_item >= 1 && mult_item <= 7)
        mult_factor = mult_factors[mult_item - 1];
    mult_prev = mult_item;
    show_frequency(freq_win);
}

static void apply_levels()
{
    voice_set_level(&tone_voice, 1, car_atten);
    voice_set_level(&tone_voice, 0, mod_atten);
    fm_load_voice(1, &tone_voice);
    show_attenuation(atten_win);
}

void level_minus()
{
    car_atten = (int16_t)(car_atten + 1 >= ATTEN_MAX ? ATTEN_MAX : car_atten + 1);
    mod_atten = (int16_t)(mod_atten + 1 >= ATTEN_MAX ? ATTEN_MAX : mod_atten + 1);
    apply_levels();
}

void level_plus()
{
    car_atten = (int16_t)(car_atten - 1 <= 0 ? 0 : car_atten - 1);
    mod_atten = (int16_t)(mod_atten - 1 <= 0 ? 0 : mod_atten - 1);
    apply_levels();
}

void output_on()
{
    fm_key_on(1);
    freq_color = FREQ_COLOR_ON;
    show_frequency(freq_win);
}

void output_off()
{
    fm_key_off(1);
    freq_color = FREQ_COLOR_OFF;
    show_frequency(freq_win);
}

void wave_changed(xobject* choice)
{
    if (choice->sel >= 1 && choice->sel <= 4) {
        tone_voice.b[31] = (uint8_t)(choice->sel - 1);
        tone_voice.b[32] = (uint8_t)(choice->sel - 1);
    }
    fm_load_voice(1, &tone_voice);
}

void take_ref_freq()
{
    ref_freq = shown_frequency();
    if (!display_ok())
        return;
    xv_settext(freq_win, freq_title);
    draw_shown(WHITE);
    delay(REF_FLASH_MS);
    draw_shown(freq_color);
}

void show_frequency(xobject* obj)
{
    if (!display_ok())
        return;
    digit_size = (int16_t)(obj->w / 140);
    if (digit_size <= 1)
        digit_size = 1;
    xv_settext(freq_win, freq_title);
    clearviewport();
    draw_shown(freq_color);
}

void show_attenuation(xobject* obj)
{
    if (!display_ok())
        return;
    int size = obj->w / 100;
    if (size <= 1)
        size = 1;
    xv_settext(atten_win, atten_title);
    clearviewport();
    wait_retrace();
    draw_number((float)((double)car_atten * atten_step_db), 0.0f, LIGHTGRAY, 0, size);
}
