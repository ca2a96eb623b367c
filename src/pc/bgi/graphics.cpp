// Start-up, modes, errors, viewport, settings and palette of the graphics
// library.
//
// Palette pipeline of the 16-colour modes:
//   pixel v (0..15) -> attribute register palette[v] (6 bits)
//                   -> DAC register palette[v] -> 6-bit R, G, B
// The default DAC 0..63 holds the EGA meaning of each index, bits r g b R G B
// (bit 0 blue 2/3, 1 green 2/3, 2 red 2/3, 3 blue 1/3, 4 green 1/3, 5 red 1/3).
#include <graphics.h>

#include <cstring>

#include "pc/bgi/bgi_state.h"

namespace pc::bgi {

// Holds the state the drawing code works on: one byte per pixel in fb, the two colour tables
// behind it, and the settings in gs. initgraph checks the request and passes on to setgraphmode,
// which switches the screen, restores the defaults and clears the pixels, in that order. A setter
// that rejects its arguments records a code, which graphresult later hands out once. Changes to
// pixels or colours made here call touch(), so that a viewer can tell that the picture has moved
// on.
uint8_t fb[H][W];
uint8_t palette[16];
uint8_t dac[256][3];
Settings gs;

namespace {
// A newer error overwrites an older one; the code stays until graphresult reads it or setgraphmode
// succeeds.
int g_error = grOk;
bool g_initialised = false;

// Entry 6 is 20, not 6: bits 2 and 4 give red 42, green 21, blue 0, which is brown. Entries 8 to
// 15 set bits 3 to 5, so each component gains a third.
constexpr uint8_t DEFAULT_PALETTE[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
constexpr int DRIVER_NUMBER = VGA;
constexpr int MODE_NUMBER = VGAHI;
}  // namespace

void set_error(int code) { g_error = code; }

// The clip rectangle is derived from the viewport, and drawing code tests only the clip. Call this
// after any change to the vp_ fields, or drawing keeps using the old limits. With clipping off the
// limits are the screen edges, so writes still stay inside fb.
void update_clip() {
    if (gs.vp_clip) {
        gs.clip_left = gs.vp_left;
        gs.clip_top = gs.vp_top;
        gs.clip_right = gs.vp_right;
        gs.clip_bottom = gs.vp_bottom;
    } else {
        gs.clip_left = 0;
        gs.clip_top = 0;
        gs.clip_right = W - 1;
        gs.clip_bottom = H - 1;
    }
}

// Text mode takes its colours from the same two tables, so this runs on the way into either mode.
void reset_palette() {
    std::memcpy(palette, DEFAULT_PALETTE, sizeof palette);
    for (int i = 0; i < 256; ++i) {
        // Only six bits carry colour, so the 64 colours repeat four times over the 256 registers:
        // 84 equals 20.
        int e = i & 63;
        auto level = [e](int two_thirds, int one_third) {
            // The two weights add up to the 6-bit maximum, 42 + 21 = 63.
            return ((e >> two_thirds) & 1) * 42 + ((e >> one_third) & 1) * 21;
        };
        dac[i][0] = uint8_t(level(2, 5));
        dac[i][1] = uint8_t(level(1, 4));
        dac[i][2] = uint8_t(level(0, 3));
    }
    touch();
}

}  // namespace pc::bgi

using namespace pc::bgi;

// Our driver and font images: their registration needs nothing from them
// but their identity, since both are compiled into the library.
unsigned char EGAVGA_driver_far[] =
    "pk\x08\x08"
    "BGI Velatone EGA/VGA 640x480x16 driver\x1a";
unsigned char small_font_far[] =
    "PK\x08\x08"
    "BGI Velatone small stroked font\x1a";

// A null graphdriver counts as DETECT, and DETECT overrides whatever mode was passed. On failure
// the error code goes both to graphresult and into *graphdriver, while *graphmode and the screen
// stay as they were.
void initgraph(int* graphdriver, int* graphmode, const char* /*pathtodriver*/) {
    int driver = graphdriver ? *graphdriver : DETECT;
    int mode = graphmode ? *graphmode : MODE_NUMBER;
    if (driver == DETECT) {
        driver = DRIVER_NUMBER;
        mode = MODE_NUMBER;
    }
    int error = grOk;
    if (driver != DRIVER_NUMBER)
        error = grNotDetected;
    else if (mode != MODE_NUMBER)
        error = grInvalidMode;
    if (error != grOk) {
        set_error(error);
        if (graphdriver) *graphdriver = error;
        return;
    }
    if (graphdriver) *graphdriver = driver;
    if (graphmode) *graphmode = mode;
    g_initialised = true;
    setgraphmode(MODE_NUMBER);
}

void closegraph() {
    g_initialised = false;
    restorecrtmode();
}

// Resets the colours before the switch, so that a palette changed by the program does not tint the
// text screen. The pixels in fb are left alone.
void restorecrtmode() {
    reset_palette();
    enter_text_mode();
}

void setgraphmode(int mode) {
    if (mode != MODE_NUMBER) {
        set_error(grInvalidMode);
        return;
    }
    // The defaults come before the clear because cleardevice also homes the current position in
    // gs, which graphdefaults replaces as a whole.
    enter_graphics_mode();
    graphdefaults();
    cleardevice();
    set_error(grOk);
}

int getgraphmode() { return MODE_NUMBER; }

// Reading clears the code, so a second call in a row returns grOk; a caller that needs the value
// twice must keep it.
int graphresult() {
    int e = g_error;
    g_error = grOk;
    return e;
}

const char* grapherrormsg(int errorcode) {
    switch (errorcode) {
        case grOk: return "No error";
        case grNoInitGraph: return "(BGI) graphics not installed (use initgraph)";
        case grNotDetected: return "Graphics hardware not detected";
        case grFileNotFound: return "Device driver file not found";
        case grInvalidDriver: return "Invalid device driver file";
        case grNoLoadMem: return "Not enough memory to load driver";
        case grNoScanMem: return "Out of memory in scan fill";
        case grNoFloodMem: return "Out of memory in flood fill";
        case grFontNotFound: return "Font file not found";
        case grNoFontMem: return "Not enough memory to load font";
        case grInvalidMode: return "Invalid graphics mode for selected driver";
        case grError: return "Graphics error";
        case grIOerror: return "Graphics I/O error";
        case grInvalidFont: return "Invalid font file";
        case grInvalidFontNum: return "Invalid font number";
        case -15: return "Invalid device number";
        case grInvalidVersion: return "Invalid version number";
        default: return "Graphics error";
    }
}

// Compares addresses, not contents: a copy of the image is refused. Success returns the driver
// number and leaves any earlier error pending.
int registerfarbgidriver(void* driver) {
    if (driver == EGAVGA_driver_far) return DRIVER_NUMBER;
    set_error(grInvalidDriver);
    return grInvalidDriver;
}

int registerfarbgifont(void* font) {
    if (font == small_font_far) return SMALL_FONT;
    set_error(grInvalidFont);
    return grInvalidFont;
}

int getmaxx() { return W - 1; }
int getmaxy() { return H - 1; }
int getmaxcolor() { return 15; }

void graphdefaults() {
    uint8_t user[8];
    // The user fill pattern is carried across the reset; every other setting returns to its
    // default.
    std::memcpy(user, gs.userfill, sizeof user);
    gs = Settings{};
    std::memcpy(gs.userfill, user, sizeof user);
    update_clip();
    reset_palette();
}

// Clears the whole screen whatever the viewport. Pixels become value 0, so they show the colour
// that palette[0] selects.
void cleardevice() {
    std::memset(fb, 0, sizeof fb);
    gs.cp_x = gs.cp_y = 0;
    touch();
}

// Takes inclusive screen coordinates. The current position is relative to the viewport, so it
// returns to 0, 0, the new top-left corner. A rejected rectangle leaves the old viewport in force.
void setviewport(int left, int top, int right, int bottom, int clip) {
    if (left < 0 || top < 0 || right >= W || bottom >= H || left > right || top > bottom) {
        set_error(grError);
        return;
    }
    gs.vp_left = left;
    gs.vp_top = top;
    gs.vp_right = right;
    gs.vp_bottom = bottom;
    gs.vp_clip = clip;
    gs.cp_x = gs.cp_y = 0;
    update_clip();
}

void getviewsettings(viewporttype* vp) {
    if (!vp) return;
    vp->left = gs.vp_left;
    vp->top = gs.vp_top;
    vp->right = gs.vp_right;
    vp->bottom = gs.vp_bottom;
    vp->clip = gs.vp_clip;
}

// Works on the viewport rectangle even when clipping is off. Both edges are inclusive, hence the +
// 1 in the row length.
void clearviewport() {
    for (int y = gs.vp_top; y <= gs.vp_bottom; ++y)
        std::memset(&fb[y][gs.vp_left], 0, size_t(gs.vp_right - gs.vp_left + 1));
    gs.cp_x = gs.cp_y = 0;
    touch();
}

// Wraps instead of failing: 17 selects colour 1.
void setcolor(int color) { gs.color = color & 15; }
int getcolor() { return gs.color; }

void setbkcolor(int color) {
    if (color < 0 || color > 15) {
        set_error(grError);
        return;
    }
    gs.bkcolor = color;
    // Background pixels keep value 0 and only their colour changes, so no pixel is rewritten. The
    // entry is copied: a later setpalette on the chosen colour does not move the background.
    palette[0] = color == 0 ? 0 : palette[color];
    touch();
}
int getbkcolor() { return gs.bkcolor; }

void setlinestyle(int linestyle, unsigned upattern, int thickness) {
    // Indexed by the four built-in styles; USERBIT_LINE lies past the end and must take the
    // caller's pattern instead.
    static constexpr uint16_t PATTERNS[4] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};
    if (linestyle < SOLID_LINE || linestyle > USERBIT_LINE ||
        (thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
        set_error(grError);
        return;
    }
    gs.linestyle = linestyle;
    gs.upattern = upattern;
    gs.thickness = thickness;
    gs.linepattern = linestyle == USERBIT_LINE ? uint16_t(upattern) : PATTERNS[linestyle];
}

void getlinesettings(linesettingstype* info) {
    if (!info) return;
    info->linestyle = gs.linestyle;
    // Reports the pattern in effect. After setlinestyle(1, 0x1234, NORM_WIDTH) the result is
    // 0xCCCC, not the unused argument.
    info->upattern = gs.linestyle == USERBIT_LINE ? gs.upattern : gs.linepattern;
    info->thickness = gs.thickness;
}

void setfillstyle(int pattern, int color) {
    // USER_FILL is refused here because it needs a pattern; setfillpattern selects it.
    if (pattern < EMPTY_FILL || pattern >= USER_FILL) {
        set_error(grError);
        return;
    }
    gs.fillstyle = pattern;
    gs.fillcolor = color & 15;
}

void setfillpattern(const char* upattern, int color) {
    if (!upattern) {
        set_error(grError);
        return;
    }
    // The pattern is exactly eight raw bytes, not a string, so zero bytes are valid and no
    // terminator is needed.
    std::memcpy(gs.userfill, upattern, 8);
    gs.fillstyle = USER_FILL;
    gs.fillcolor = color & 15;
}

void getfillsettings(fillsettingstype* info) {
    if (!info) return;
    info->pattern = gs.fillstyle;
    info->color = gs.fillcolor;
}

void getfillpattern(char* pattern) {
    if (pattern) std::memcpy(pattern, gs.userfill, 8);
}

void setwritemode(int mode) {
    if (mode != COPY_PUT && mode != XOR_PUT) {
        set_error(grError);
        return;
    }
    gs.writemode = mode;
}

// Stores the position unchecked; it is relative to the viewport and may lie outside it.
void moveto(int x, int y) {
    gs.cp_x = x;
    gs.cp_y = y;
}
void moverel(int dx, int dy) {
    gs.cp_x += dx;
    gs.cp_y += dy;
}
int getx() { return gs.cp_x; }
int gety() { return gs.cp_y; }

void setpalette(int colornum, int color) {
    if (colornum < 0 || colornum > 15 || color < 0 || color > 63) {
        set_error(grError);
        return;
    }
    palette[colornum] = uint8_t(color);
    touch();
}

// Not all or nothing: an entry above 63 records an error and is skipped, while the entries around
// it still take effect.
void setallpalette(const palettetype* p) {
    if (!p) return;
    for (int i = 0; i < 16 && i < p->size; ++i) {
        if (p->colors[i] < 0) continue;  // -1 keeps the entry
        if (p->colors[i] > 63) {
            set_error(grError);
            continue;
        }
        palette[i] = uint8_t(p->colors[i]);
    }
    touch();
}

void getpalette(palettetype* p) {
    if (!p) return;
    p->size = 16;
    for (int i = 0; i < 16; ++i) p->colors[i] = static_cast<signed char>(palette[i]);
}

void getdefaultpalette(palettetype* p) {
    if (!p) return;
    p->size = 16;
    for (int i = 0; i < 16; ++i) p->colors[i] = static_cast<signed char>(DEFAULT_PALETTE[i]);
}

// Addresses a DAC register, not a pixel value. With the default palette colour 6 is shown through
// register 20, so changing register 6 leaves it as it is. Components wrap at 64: 63 is full
// strength and 64 becomes 0.
void setrgbpalette(int colornum, int red, int green, int blue) {
    if (colornum < 0 || colornum > 255) {
        set_error(grError);
        return;
    }
    // The DAC keeps 6 bits a component.
    dac[colornum][0] = uint8_t(red & 0x3F);
    dac[colornum][1] = uint8_t(green & 0x3F);
    dac[colornum][2] = uint8_t(blue & 0x3F);
    touch();
}
