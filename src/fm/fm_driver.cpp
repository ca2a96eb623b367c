// OPL2 register access: one register write is the index to 0x388, seven
// status reads, the value to 0x389, then thirty-five reads of 0x389. The
// chip cannot be read back, so the channel registers live on in fm_shadow.
//
//   port   dir    use
//   0x388  out    register index
//   0x388  in     status (delay; timer flags for the detection)
//   0x389  out    data for the register selected last
//   0x389  in     delay only
//
//   0xA0+c  F-number bits 7..0
//   0xB0+c  5 key-on, 4..2 block, 1..0 F-number bits 9..8
//   0xC0+c  3..1 feedback, 0 connection
#include "fm/fm.h"
#include <ports.h>

enum { FM_ADDRESS = 0x388, FM_DATA = 0x389, FM_ADDRESS_READS = 7, FM_DATA_READS = 35 };

fm_shadow_regs fm_shadow = {};
const uint8_t op_offset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

void fm_write(int reg, int value) {
    outportb(FM_ADDRESS, (uint8_t)reg);
    for (int i = 0; i < FM_ADDRESS_READS; i++) (void)inportb(FM_ADDRESS);
    outportb(FM_DATA, (uint8_t)value);
    for (int i = 0; i < FM_DATA_READS; i++) (void)inportb(FM_DATA);
}

void fm_set_fnum(int channel, int fnum) {
    int c = channel - 1;
    fm_shadow.fnum_low[c] = (uint8_t)(fnum & 0xFF);
    fm_shadow.key_block[c] = (uint8_t)((fm_shadow.key_block[c] & 0xFC) | ((fnum >> 8) & 3));
    fm_write(0xA0 + c, fm_shadow.fnum_low[c]);
    fm_write(0xB0 + c, fm_shadow.key_block[c]);
}

void fm_set_block(int channel, int block) {
    if (block >= 8) return;
    int c = channel - 1;
    fm_shadow.key_block[c] = (uint8_t)((fm_shadow.key_block[c] & 0xE3) | ((block & 7) << 2));
    fm_write(0xB0 + c, fm_shadow.key_block[c]);
}

void fm_set_feedback(int channel, int fb) {
    int c = channel - 1;
    fm_shadow.fb_con[c] = (uint8_t)((fm_shadow.fb_con[c] & 0xF1) | ((fb & 7) << 1));
    fm_write(0xC0 + c, fm_shadow.fb_con[c]);
}

void fm_set_connection(int channel, int con) {
    int c = channel - 1;
    fm_shadow.fb_con[c] = (uint8_t)((fm_shadow.fb_con[c] & 0xFE) | (con & 1));
    fm_write(0xC0 + c, fm_shadow.fb_con[c]);
}

void fm_key_on(int channel) {
    int c = channel - 1;
    fm_shadow.key_block[c] |= 0x20;
    fm_write(0xB0 + c, fm_shadow.key_block[c]);
}

// The chip gets 0 while the copy keeps block and F-number bits, which the
// next key-on, F-number or block write puts back.
void fm_key_off(int channel) {
    int c = channel - 1;
    fm_shadow.key_block[c] &= 0xDF;
    fm_write(0xB0 + c, 0x00);
}
