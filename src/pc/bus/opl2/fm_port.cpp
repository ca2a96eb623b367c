// The FM chip on the bus: 0x388 address (write) and status (read), 0x389
// data (write; reads return nothing of the chip).
#include "pc/bus/bus_devices.h"
#include "pc/bus/opl2/opl2.h"

namespace pc::fm_port {
namespace {

opl2::Chip g_chip;
uint8_t g_address = 0;

uint8_t read(uint16_t port) {
    if (port == 0x389) return 0xFF;
    return g_chip.status(pc::sound::samples_at(pc::clock::now()));
}

void write(uint16_t port, uint8_t value) {
    if (port == 0x388) {
        g_address = value;
        return;
    }
    // The sound up to this instant is made with the old register value.
    pc::sound::render_until(pc::clock::now());
    g_chip.write(g_address, value);
}

}  // namespace

void attach() {
    g_chip.reset();
    g_address = 0;
    pc::bus::attach(0x388, 0x389, read, write);
}

opl2::Chip& chip() { return g_chip; }

}  // namespace pc::fm_port
