// VGA input status register 1 at 0x3DA, from machine time.
//   bit 3  vertical retrace (2 of the 525 lines of a frame)
//   bit 0  display disabled (set during the vertical retrace too)
// Frames at 60/1.001 Hz = 59.94 Hz, one every 16683.3 us.
#include "pc/bus/bus_devices.h"

namespace pc::vga {
namespace {

// Time is scaled by 60 so that the frame period is a whole number: 1001000.
constexpr uint64_t FRAME_SCALED = 1001000;
constexpr uint64_t RETRACE_SCALED = FRAME_SCALED * 2 / 525;

uint8_t read(uint16_t) {
    uint64_t in_frame = (pc::clock::now() * 60) % FRAME_SCALED;
    return in_frame < RETRACE_SCALED ? 0x09 : 0x00;
}

}  // namespace

void attach() { pc::bus::attach(0x3DA, 0x3DA, read, nullptr); }

}  // namespace pc::vga
