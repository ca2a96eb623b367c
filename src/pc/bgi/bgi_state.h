// State shared by the graphics library's files: the one pixel store, the
// palette pipeline and the drawing settings. Nothing outside src/pc/bgi
// includes this; the rest of the machine sees pc::screen.
#pragma once
#include <cstdint>

namespace pc::bgi {

constexpr int W = 640, H = 480;

// Colour index (0..15) per pixel, row-major. The display shows
// dac[palette[v]] for each pixel value v, so palette changes recolour
// pixels already drawn and XOR/OR/AND work on the 4-bit values.
extern uint8_t fb[H][W];
extern uint8_t palette[16];  // attribute registers, 6-bit values
extern uint8_t dac[256][3];  // DAC registers, 6-bit R, G, B

struct Settings {
    int vp_left = 0, vp_top = 0, vp_right = W - 1, vp_bottom = H - 1, vp_clip = 1;
    // The rectangle drawing may touch, in screen coordinates: the viewport
    // when its clip flag is set, the screen otherwise.
    int clip_left = 0, clip_top = 0, clip_right = W - 1, clip_bottom = H - 1;
    int cp_x = 0, cp_y = 0;  // viewport-relative
    int color = 15, bkcolor = 0;
    int linestyle = 0, thickness = 1;
    unsigned upattern = 0xFFFF;
    uint16_t linepattern = 0xFFFF;
    int fillstyle = 1, fillcolor = 15;
    uint8_t userfill[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int writemode = 0;
    int font = 0, direction = 0, charsize = 1;
    int horiz = 0, vert = 2;
};
extern Settings gs;

// Something shown changed: one bump per operation, not per pixel.
void touch();
void set_error(int code);
void update_clip();
void reset_palette();

// Horizontal span x0..x1 (screen coordinates, already clipped) in the
// current fill pattern and colour.
void fill_span(int y, int x0, int x1);
// A line in screen coordinates with the current line settings, or solid
// thin copy-mode when plain is set (stroked text).
void draw_line_abs(int x0, int y0, int x1, int y1, bool plain, bool skip_first = false,
                   bool skip_last = false);

// Fonts.
const uint8_t* glyph8x8(unsigned char c);  // 8 rows, bit 7 the left column
struct Stroke {
    int8_t x, y;
    bool draw;
};  // font units, y up from the baseline
struct StrokeGlyph {
    Stroke strokes[28];
    int count;
    int width;
};
const StrokeGlyph& small_glyph(unsigned char c);
// The font's origin-to-capitals and origin-to-descenders heights: their
// difference is its text height, 9 rows at the native size.
constexpr int SMALL_CAP = 7, SMALL_DESC = -2;

// Text-mode side (text_screen.cpp). The two modes are one adapter's, so
// graphics.cpp and text_screen.cpp call each other: a mode switch from
// either side (setgraphmode, restorecrtmode, textmode) resets the other's
// state, and the screen the host shows reads both.
void enter_text_mode();
void enter_graphics_mode();
bool in_text_mode();
// The character (low byte) and attribute (high byte) of a text cell, 0-based.
uint16_t text_cell(int col, int row);

}  // namespace pc::bgi
