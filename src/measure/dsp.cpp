// Sound Blaster DSP, direct mode: one ADC sample per 0x20 command.
//
//   port   dir    use
//   0x22C  read   write-buffer status: bit 7 set = not ready for a byte
//   0x22C  write  command or command data
//   0x22E  read   read-buffer status: bit 7 set = a data byte waits
//   0x22A  read   data byte
#include "measure/dsp.h"

#include <dos.h>
#include <ports.h>

#include "panel/state.h"
#include "xview/xview.h"

int16_t dsp_dead = 0;

static const int DSP_WRITE_PORT = 0x22C;
static const int DSP_READ_STATUS = 0x22E;
static const int DSP_DATA = 0x22A;
static const uint8_t DSP_DIRECT_ADC = 0x20;
static const uint8_t DSP_SILENCE = 128;
static const char no_dsp_text[] = "no DSP input !!\r\n";

// Without a card the status bits never change: give up after the bound so
// the sweep or the oscilloscope can end instead of hanging the machine.
void dsp_write(uint8_t byte) {
    long polls = 0;
    while (inportb(DSP_WRITE_PORT) & 0x80) {
        if (++polls >= DSP_POLL_LIMIT) {
            dsp_dead = 1;
            return;
        }
    }
    outportb(DSP_WRITE_PORT, byte);
}

uint8_t dsp_read() {
    long polls = 0;
    while (!(inportb(DSP_READ_STATUS) & 0x80)) {
        if (++polls >= DSP_POLL_LIMIT) {
            dsp_dead = 1;
            return DSP_SILENCE;
        }
    }
    return inportb(DSP_DATA);
}

uint8_t dsp_sample() {
    dsp_write(DSP_DIRECT_ADC);
    if (dsp_dead) return DSP_SILENCE;
    return dsp_read();
}

void dsp_idle(int us) {
    for (int i = 0; i < us; i++) inportb(DSP_READ_STATUS);
}

void dsp_report_dead() {
    xv_show(msg_win);
    xv_print(msg_panel, no_dsp_text);
    delay(2000);
    xv_close(msg_win);
}
