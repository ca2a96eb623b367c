// The Sound Blaster DSP at base 0x220, as far as direct-mode input goes.
//   0x22A  read   data byte
//   0x22C  read   write-buffer status: bit 7 busy while a byte is taken in
//          write  command or command data
//   0x22E  read   read-buffer status: bit 7 a data byte is waiting
// Command 0x20 samples the input and has the byte ready 45 us later; every
// other byte is taken in and ignored.
#include "pc/bus/bus_devices.h"

namespace pc::dsp {
namespace {

constexpr uint64_t CONVERSION_US = 45;
constexpr uint64_t ACCEPT_US = 1;
constexpr uint8_t CMD_DIRECT_ADC = 0x20;

struct Dsp {
    uint64_t busy_until_us = 0;
    uint64_t ready_at_us = 0;
    bool pending = false;  // a conversion whose byte has not been read
    uint8_t data = 0x80;
};
Dsp g_dsp;

bool ready() { return g_dsp.pending && pc::clock::now() >= g_dsp.ready_at_us; }

uint8_t read(uint16_t port) {
    switch (port) {
        case 0x22A:
            if (ready()) g_dsp.pending = false;
            return g_dsp.data;
        case 0x22C: return pc::clock::now() < g_dsp.busy_until_us ? 0xFF : 0x7F;
        case 0x22E: return ready() ? 0xFF : 0x7F;
        default: return 0xFF;
    }
}

void write(uint16_t port, uint8_t value) {
    if (port != 0x22C) return;
    uint64_t now_us = pc::clock::now();
    g_dsp.busy_until_us = now_us + ACCEPT_US;
    if (value != CMD_DIRECT_ADC) return;
    g_dsp.data = pc::input::sample(now_us);
    g_dsp.ready_at_us = now_us + CONVERSION_US;
    g_dsp.pending = true;
}

// No card: the status bits never move, nothing ever becomes ready.
uint8_t read_absent(uint16_t port) { return port == 0x22A ? 0xFF : 0x7F; }

}  // namespace

void attach(bool answers) {
    g_dsp = Dsp{};
    if (answers)
        pc::bus::attach(0x220, 0x22F, read, write);
    else
        pc::bus::attach(0x220, 0x22F, read_absent, nullptr);
}

}  // namespace pc::dsp
