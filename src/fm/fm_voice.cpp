// FM voices: the 39-byte record, the default voice, chip detection and reset.
//
//   offset size field                 register
//    0     4   "SBI\0"
//    4    19   name
//   23     1   mod characteristics   0x20+m
//   24     1   car characteristics   0x23+m
//   25     1   mod level             0x40+m
//   26     1   car level             0x43+m
//   27     1   mod attack/decay      0x60+m
//   28     1   car attack/decay      0x63+m
//   29     1   mod sustain/release   0x80+m
//   30     1   car sustain/release   0x83+m
//   31     1   mod waveform          0xE0+m
//   32     1   car waveform          0xE3+m
//   33     1   feedback/connection   (set per channel, never loaded)
//   34     5   reserved
#include "fm/fm.h"
#include <cstring>
#include <ports.h>

// FM_DETECT_WAIT is in fm_wait's units, 16 status reads per 10 (144 reads):
// long enough for timer 1 to run out.
enum { FM_STATUS = 0x388, FM_DETECT_WAIT = 90 };
enum { V_MOD_CHAR = 23, V_MOD_LEVEL = 25, V_CAR_LEVEL = 26, V_MOD_WAVE = 31 };

static const char fm_signature[] = "SBI";
static const char fm_default_name[] = "SBFM Default Voice";
static const uint8_t fm_default_regs[11] = {0x01, 0x11, 0x4F, 0x00, 0xF1, 0xF2, 0x53, 0x74, 0x00, 0x00, 0x00};

fm_voice default_voice = {};

void fm_wait(int units) {
    int count = (units / 10) * 16;
    for (int i = 0; i < count; i++) (void)inportb(FM_STATUS);
}

// The timer test: timer 1 started with count 0xFF runs out within the wait
// and raises the IRQ and timer-1 flags of the status register.
int fm_detect() {
    fm_write(0x01, 0x00);
    fm_write(0x04, 0x60);
    fm_write(0x04, 0x80);
    int s1 = inportb(FM_STATUS);
    fm_write(0x02, 0xFF);
    fm_write(0x04, 0x21);
    fm_wait(FM_DETECT_WAIT);
    int s2 = inportb(FM_STATUS);
    fm_write(0x04, 0x60);
    fm_write(0x04, 0x80);
    if ((s1 & 0xE0) != 0x00 || (s2 & 0xE0) != 0xC0) return 0;
    memset(default_voice.b, 0, sizeof default_voice.b);
    memcpy(default_voice.b, fm_signature, sizeof fm_signature);
    memcpy(default_voice.b + 4, fm_default_name, sizeof fm_default_name);
    memcpy(default_voice.b + V_MOD_CHAR, fm_default_regs, sizeof fm_default_regs);
    return 1;
}

void fm_reset() {
    memset(&fm_shadow, 0, sizeof fm_shadow);
    fm_shadow.test = 0x00;
    fm_write(0x01, 0x00);
    fm_shadow.depth = 0xC0;
    fm_write(0xBD, 0xC0);
    fm_shadow.csm = 0x00;
    fm_write(0x08, 0x00);
    for (int c = 0; c < 9; c++) {
        fm_shadow.key_block[c] = 0;
        fm_write(0xA0 + c, fm_shadow.fnum_low[c]);
        fm_write(0xB0 + c, fm_shadow.key_block[c]);
        fm_write(0xC0 + c, fm_shadow.fb_con[c]);
    }
    for (int channel = 1; channel <= 9; channel++) fm_load_voice(channel, &default_voice);
}

// Waveform select is switched on for every load (the chip ignores 0xE0..
// writes without it); the shadow of 0x01 keeps its reset value.
void fm_load_voice(int channel, const fm_voice* voice) {
    int m = op_offset[channel - 1];
    static const uint8_t base[10] = {0x20, 0x23, 0x40, 0x43, 0x60, 0x63, 0x80, 0x83, 0xE0, 0xE3};
    fm_write(0x01, 0x20);
    for (int i = 0; i < 10; i++) fm_write(base[i] + m, voice->b[V_MOD_CHAR + i]);
}

void fm_copy_default_voice(fm_voice* voice) { memcpy(voice->b, default_voice.b, sizeof voice->b); }

void voice_set_level(fm_voice* voice, int which, int level) {
    uint8_t l = (uint8_t)(level & 0x3F);
    if (which == 0 || which == 2) voice->b[V_MOD_LEVEL] = (uint8_t)((voice->b[V_MOD_LEVEL] & 0xC0) | l);
    if (which == 1 || which == 2) voice->b[V_CAR_LEVEL] = (uint8_t)((voice->b[V_CAR_LEVEL] & 0xC0) | l);
}
