/*
 * Reads text back by comparing pixels with font glyphs. Each cell is tried against the printable
 * codes in ascending order and the first exact match wins, so a blank cell comes back as a space.
 */
#include "screen_text.h"

#include "pc/bgi/bgi_state.h"
#include "screen.h"

static bool cell_is(int x, int y, int colour, const uint8_t* glyph) {
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < 8; col++) {
            bool set = glyph[row] & (0x80 >> col);
            int px = x + col, py = y + row;
            bool inside = px >= 0 && px < pc::bgi::W && py >= 0 && py < pc::bgi::H;
            // Off-screen pixels count as unset, so only clear glyph bits match there.
            if (set != (inside && screen_pixel(px, py) == colour)) return false;
        }
    return true;
}

std::string screen_text(int x, int y, int n, int colour) {
    std::string out;
    for (int i = 0; i < n; i++) {
        char seen = '?';
        // The printable characters first: several codes share a blank glyph.
        for (int c = ' '; c <= '~' && seen == '?'; c++)
            if (cell_is(x + 8 * i, y, colour, pc::bgi::glyph8x8((unsigned char)c))) seen = (char)c;
        out += seen;
    }
    return out;
}
