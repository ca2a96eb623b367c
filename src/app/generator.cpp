// The generator: FM channel 1 playing one steady tone. FREQ keys step base_freq and derive the F-number
// from it, so the tone never drifts from repeated rounding.
#include "app/generator.h"
#include <dos.h>
#include <graphics.h>
#include "xview/xview.h"

// Handlers for the panel's keys and choices change shared panel state (base_freq, mult_item, the
// two attenuations, freq_color), write the result to FM channel 1 and then refresh what is
// displayed. Frequency steps end in retune() and level steps in apply_levels(), while the other
// handlers reach the chip directly. take_ref_freq() changes no sound; it only records the
// displayed frequency.
enum { FNUM_MAX = 1000, ATTEN_MAX = 63, MULT_REFUSAL_MS = 2000, REF_FLASH_MS = 500 };

static const float base_freq_max = 765.0f;
static const float fs_steps[6] = {1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 100.0f};
static const float mult_factors[7] = {0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f};
static const char mult_refusal[] = "SWEEP ONLY WITHIN ONE MULTIPLIER\r\n";

static void retune(int clamp_top) {
    // Both floats widen to double, whose product is exact, before truncation.
    long f = (long)((double)base_freq * (double)fnum_per_hz);
    if (clamp_top && f > FNUM_MAX) f = FNUM_MAX;
    if (!clamp_top && f < 0) f = 1;
    freq_number = (int16_t)f;
    fm_set_fnum(1, freq_number);
    // The chip already has the new F-number here, so low memory costs only the redraw, not the
    // tuning.
    if (memory_low()) return;
    xv_settext(freq_win, freq_title);
    draw_shown_frequency(freq_color);
}

void freq_up() {
    if (xv_top != freq_win) show_frequency(freq_win);
    base_freq = (float)((double)base_freq + (double)fs_step);
    // The cap replaces the base itself: 700 + 100 gives 765, and a following step down by 100
    // gives 665, not 700.
    if (base_freq > base_freq_max) base_freq = base_freq_max;
    retune(1);
}

void freq_down() {
    if (xv_top != freq_win) show_frequency(freq_win);
    base_freq = (float)((double)base_freq - (double)fs_step);
    // Below zero restarts at 1 Hz, so 1.0 -> 0.0 -> 1.0 with FS 1.
    if (base_freq < 0.0f) base_freq = 1.0f;
    retune(0);
}

void fs_changed(xobject* choice) {
    if (choice->sel >= 1 && choice->sel <= 6) fs_step = fs_steps[choice->sel - 1];
}

void mult_changed(xobject* choice) {
    // The choice already holds the new item on entry, so a refusal puts mult_prev back and redraws
    // it. Block, mult_item and mult_factor stay untouched, and the call blocks for two seconds
    // while the message shows.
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
    if (mult_item >= 1 && mult_item <= 7) mult_factor = mult_factors[mult_item - 1];
    mult_prev = mult_item;
    show_frequency(freq_win);
}

static void apply_levels() {
    voice_set_level(&tone_voice, 1, car_atten);
    voice_set_level(&tone_voice, 0, mod_atten);
    fm_load_voice(1, &tone_voice);
    show_attenuation(atten_win);
}

// Attenuation counts downwards in loudness, so quieter means adding one. Each level stops at its
// own limit: 62 becomes 63, and 63 stays 63.
void level_minus() {
    car_atten = (int16_t)(car_atten + 1 >= ATTEN_MAX ? ATTEN_MAX : car_atten + 1);
    mod_atten = (int16_t)(mod_atten + 1 >= ATTEN_MAX ? ATTEN_MAX : mod_atten + 1);
    apply_levels();
}

void level_plus() {
    car_atten = (int16_t)(car_atten - 1 <= 0 ? 0 : car_atten - 1);
    mod_atten = (int16_t)(mod_atten - 1 <= 0 ? 0 : mod_atten - 1);
    apply_levels();
}

void output_on() {
    fm_key_on(1);
    freq_color = FREQ_COLOR_ON;
    show_frequency(freq_win);
}

void output_off() {
    fm_key_off(1);
    freq_color = FREQ_COLOR_OFF;
    show_frequency(freq_win);
}

void wave_changed(xobject* choice) {
    // Items 1..4 are stored as 0..3 in both bytes, so item 3 stores 2; any other item reloads the
    // voice with its old waveform.
    if (choice->sel >= 1 && choice->sel <= 4) {
        tone_voice.b[31] = (uint8_t)(choice->sel - 1);
        tone_voice.b[32] = (uint8_t)(choice->sel - 1);
    }
    fm_load_voice(1, &tone_voice);
}

void take_ref_freq() {
    // Taken before the memory check, so the reference is stored even when the white flash is
    // skipped.
    ref_freq = shown_frequency();
    if (memory_low()) return;
    xv_settext(freq_win, freq_title);
    draw_shown_frequency(WHITE);
    delay(REF_FLASH_MS);
    draw_shown_frequency(freq_color);
}
