// FM driver: register access to the OPL2 chip at 0x388/0x389 and the
// 39-byte FM voice record.
#pragma once
#include <cstdint>

// fm_voice record layout (byte offsets):
//   0  4  signature "SBI\0"        23 mod characteristics   29 mod sustain/release
//   4 19  name                     24 car characteristics   30 car sustain/release
//                                  25 mod level             31 mod waveform
//                                  26 car level             32 car waveform
//                                  27 mod attack/decay      33 feedback/connection
//                                  28 car attack/decay      34 5 reserved
// The chip's output rate (3579545 / 72 Hz): a channel plays F-number n at
// block b with frequency multiple m at n * m * FM_RATE * 2^b / 2^20 Hz.
enum { FM_RATE = 49716 };

struct fm_voice {
    uint8_t b[39];
};
static_assert(sizeof(fm_voice) == 39);

// The driver's copies of the registers it writes.
struct fm_shadow_regs {
    uint8_t test;          // 0x01
    uint8_t csm;           // 0x08
    uint8_t depth;         // 0xBD
    uint8_t fnum_low[9];   // 0xA0..0xA8
    uint8_t key_block[9];  // 0xB0..0xB8
    uint8_t fb_con[9];     // 0xC0..0xC8
};
extern fm_shadow_regs fm_shadow;
extern const uint8_t op_offset[9];
extern fm_voice default_voice;

void fm_write(int reg, int value);
void fm_set_fnum(int channel, int fnum);
void fm_set_block(int channel, int block);
void fm_set_feedback(int channel, int fb);
void fm_set_connection(int channel, int con);
void fm_key_on(int channel);
void fm_key_off(int channel);

int fm_detect();
void fm_reset();
void fm_load_voice(int channel, const fm_voice* voice);
void fm_copy_default_voice(fm_voice* voice);
void voice_set_level(fm_voice* voice, int which, int level);
// A pause of 16 reads of the status port per 10 units (at least 10).
void fm_wait(int units);
