/*
 * Reads the machine's framebuffer directly: one byte per pixel, WIDTH bytes to a row.
 */
#include "screen.h"

#include "pc/machine.h"

int screen_pixel(int x, int y) { return pc::screen::framebuffer()[y * pc::screen::WIDTH + x]; }

std::vector<uint8_t> screen_copy() {
    const uint8_t* fb = pc::screen::framebuffer();
    return std::vector<uint8_t>(fb, fb + pc::screen::WIDTH * pc::screen::HEIGHT);
}
