// The 80 x 25 colour text screen, the conio text window on it, the
// program's standard output, and pc::screen, through which the host shows
// whichever mode is active.
//
// Cell attribute: bits 0-3 foreground, 4-6 background, 7 blink (shown as a
// steady foreground). Cells are 8 x 16 pixels: the 8 x 8 font, each row
// drawn twice.
#include <conio.h>
#include <dos.h>
#include <graphics.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/bgi/bgi_state.h"
#include "pc/machine.h"

namespace pc::bgi {

namespace {
// Keeps a grid of character and attribute cells and turns either that grid or the graphics pixels
// into RGB for the host. Two writers share the grid and one cursor: conio output stays inside the
// text window and paints the current attribute, while DOS output runs over the whole screen and
// keeps the attributes it finds. g_text decides which picture render_rgb draws and whether
// standard output lands on the grid or goes to the process's own stdout. Visible changes bump a
// generation counter through touch().
constexpr int COLS = screen::TEXT_COLS, ROWS = screen::TEXT_ROWS;
constexpr uint8_t PLAIN = 0x07;  // light grey on black

struct Cell {
    uint8_t ch, attr;
};
Cell g_cells[ROWS][COLS];
bool g_text = true;
// A viewer can compare this with the value it last saw to decide whether to redraw.
uint64_t g_generation = 1;
// Text window, 0-based screen cells, inclusive.
int g_win_left = 0, g_win_top = 0, g_win_right = COLS - 1, g_win_bottom = ROWS - 1;
int g_cur_x = 0, g_cur_y = 0;  // screen cell of the cursor (shared with DOS output)
uint8_t g_attr = PLAIN;        // textcolor/textbackground
int g_cursor_shape = _NORMALCURSOR;

void clear_cells(int l, int t, int r, int b, uint8_t attr) {
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) g_cells[y][x] = {' ', attr};
}

// Copies from the top down, so each row is read before it is overwritten. A one-row area skips the
// loop and is just blanked.
void scroll_up(int l, int t, int r, int b, uint8_t attr) {
    for (int y = t; y < b; ++y)
        std::memcpy(&g_cells[y][l], &g_cells[y + 1][l], sizeof(Cell) * size_t(r - l + 1));
    clear_cells(l, b, r, b, attr);
}

void reset_text_screen() {
    clear_cells(0, 0, COLS - 1, ROWS - 1, PLAIN);
    g_win_left = g_win_top = 0;
    g_win_right = COLS - 1;
    g_win_bottom = ROWS - 1;
    g_cur_x = g_cur_y = 0;
    g_attr = PLAIN;
    g_cursor_shape = _NORMALCURSOR;
}

// conio output: inside the window, in the current attribute.
void console_put(char c) {
    switch (c) {
        case '\r': g_cur_x = g_win_left; break;
        case '\n': ++g_cur_y; break;
        case '\b':
            if (g_cur_x > g_win_left) --g_cur_x;
            break;
        case '\a': break;
        default:
            g_cells[g_cur_y][g_cur_x] = {static_cast<uint8_t>(c), g_attr};
            // Wraps as soon as the last column is filled, so a character in the bottom-right cell
            // scrolls the window at once.
            if (++g_cur_x > g_win_right) {
                g_cur_x = g_win_left;
                ++g_cur_y;
            }
    }
    // Scrolling here, after the character, leaves the cursor on a valid row for the next write.
    if (g_cur_y > g_win_bottom) {
        scroll_up(g_win_left, g_win_top, g_win_right, g_win_bottom, g_attr);
        g_cur_y = g_win_bottom;
    }
}

// DOS console output: the whole screen, each cell keeping its attribute.
void dos_put(char c) {
    switch (c) {
        case '\r': g_cur_x = 0; break;
        case '\n': ++g_cur_y; break;
        case '\b':
            if (g_cur_x > 0) --g_cur_x;
            break;
        case '\a': break;
        default:
            // Only the character changes, so text printed over a coloured area takes on that
            // area's colours.
            g_cells[g_cur_y][g_cur_x].ch = static_cast<uint8_t>(c);
            if (++g_cur_x >= COLS) {
                g_cur_x = 0;
                ++g_cur_y;
            }
    }
    if (g_cur_y >= ROWS) {
        scroll_up(0, 0, COLS - 1, ROWS - 1, PLAIN);
        g_cur_y = ROWS - 1;
    }
}

// Widens 6 bits to 8 by repeating the top two bits at the bottom, so the range ends match: 0 stays
// 0, 42 becomes 170 and 63 becomes 255.
void expand(uint8_t v6, uint8_t* out) { *out = uint8_t(v6 << 2 | v6 >> 4); }

void colour_rgb(int index, uint8_t out[3]) {
    const uint8_t* c = dac[palette[index & 15]];
    for (int i = 0; i < 3; ++i) expand(c[i], &out[i]);
}

// Formats twice, first to measure and then to fill. The first pass uses up its argument list,
// hence the copy. A formatting failure and an empty result both give an empty string.
std::string format(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    // One extra byte for the terminator that vsnprintf writes; the last resize drops it.
    std::string s(size_t(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), fmt, ap);
    s.resize(size_t(n));
    return s;
}
}  // namespace

void touch() { ++g_generation; }

bool in_text_mode() { return g_text; }

// Packs the attribute into the high byte: 'A' in light grey on black is 0x0741. Positions off the
// screen give 0.
uint16_t text_cell(int col, int row) {
    if (col < 0 || col >= COLS || row < 0 || row >= ROWS) return 0;
    return uint16_t(g_cells[row][col].ch | g_cells[row][col].attr << 8);
}

void enter_text_mode() {
    g_text = true;
    reset_text_screen();
    touch();
}

// Only flips the mode; setgraphmode clears the pixels afterwards.
void enter_graphics_mode() {
    g_text = false;
    touch();
}

}  // namespace pc::bgi

using namespace pc::bgi;

namespace pc::screen {

void reset() {
    std::memset(fb, 0, sizeof fb);
    gs = pc::bgi::Settings{};
    reset_palette();
    enter_text_mode();
}

bool text_mode() { return in_text_mode(); }
int width() { return in_text_mode() ? TEXT_WIDTH : WIDTH; }
int height() { return in_text_mode() ? TEXT_HEIGHT : HEIGHT; }
uint64_t generation() { return g_generation; }
// Row by row, one byte per pixel, holding palette indexes and not colours.
const uint8_t* framebuffer() { return &fb[0][0]; }

void palette_rgb(uint8_t out[16][3]) {
    for (int i = 0; i < 16; ++i) colour_rgb(i, out[i]);
}

// The caller's buffer must hold width() * height() * 3 bytes for the active mode.
void render_rgb(uint8_t* out) {
    uint8_t rgb[16][3];
    palette_rgb(rgb);
    if (!in_text_mode()) {
        // Four bytes stored per pixel, the fourth overwritten by the next
        // pixel: one store instead of three.
        uint32_t quad[16];
        // Relies on little-endian storage to put red first in memory. Pixel values index this
        // table unmasked, so fb must hold only 0 to 15.
        for (int i = 0; i < 16; ++i)
            quad[i] = uint32_t(rgb[i][0]) | uint32_t(rgb[i][1]) << 8 | uint32_t(rgb[i][2]) << 16;
        const uint8_t* p = &fb[0][0];
        // Stops one pixel early: a four-byte store for the last pixel would run past the end of
        // the buffer, so it gets three bytes.
        const uint8_t* end = p + WIDTH * HEIGHT - 1;
        for (; p < end; ++p, out += 3) std::memcpy(out, &quad[*p], 4);
        std::memcpy(out, rgb[*p], 3);
        return;
    }
    for (int row = 0; row < ROWS; ++row) {
        for (int line = 0; line < 16; ++line) {
            uint8_t* o = out + (size_t(row) * 16 + size_t(line)) * TEXT_WIDTH * 3;
            for (int col = 0; col < COLS; ++col) {
                Cell c = g_cells[row][col];
                uint8_t bits = glyph8x8(c.ch)[line / 2];
                // The normal cursor fills the bottom two of the 16 lines, the solid one the whole
                // cell, both in the cell's own foreground colour.
                bool cursor =
                    row == g_cur_y && col == g_cur_x &&
                    ((g_cursor_shape == _NORMALCURSOR && line >= 14) || g_cursor_shape == _SOLIDCURSOR);
                if (cursor) bits = 0xFF;
                const uint8_t* fg = rgb[c.attr & 15];
                const uint8_t* bg = rgb[(c.attr >> 4) & 7];
                for (int i = 0; i < 8; ++i, o += 3) std::memcpy(o, (bits & (0x80 >> i)) ? fg : bg, 3);
            }
        }
    }
}

// Takes a length, so zero bytes are passed on too. The grid is marked as changed once for the
// whole block.
void stdout_write(const char* text, size_t n) {
    if (!in_text_mode()) {
        std::fwrite(text, 1, n, stdout);
        std::fflush(stdout);
        return;
    }
    for (size_t i = 0; i < n; ++i) dos_put(text[i]);
    touch();
}

}  // namespace pc::screen

void textmode(int /*mode*/) {
    // Only the 80 x 25 colour mode exists; any request sets it afresh.
    if (!in_text_mode())
        restorecrtmode();
    else
        enter_text_mode();
}

// Takes 1-based inclusive coordinates and stores them 0-based. A bad rectangle is ignored without
// an error.
void window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > COLS || bottom > ROWS || left > right || top > bottom) return;
    g_win_left = left - 1;
    g_win_top = top - 1;
    g_win_right = right - 1;
    g_win_bottom = bottom - 1;
    g_cur_x = g_win_left;
    g_cur_y = g_win_top;
    touch();
}

// Keeps the background bits and accepts blink in bit 7: 0x8E on attribute 0x17 gives 0x9E.
void textcolor(int color) { g_attr = uint8_t((g_attr & 0x70) | (color & 0x8F)); }
void textbackground(int color) { g_attr = uint8_t((g_attr & 0x8F) | ((color & 7) << 4)); }

void clrscr() {
    clear_cells(g_win_left, g_win_top, g_win_right, g_win_bottom, g_attr);
    g_cur_x = g_win_left;
    g_cur_y = g_win_top;
    touch();
}

// Coordinates are 1-based within the window: with its left edge at screen column 9, x = 1 lands on
// 9. Targets outside the window are ignored.
void gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > g_win_right - g_win_left + 1 || y > g_win_bottom - g_win_top + 1) return;
    g_cur_x = g_win_left + x - 1;
    g_cur_y = g_win_top + y - 1;
    touch();
}

// DOS output can carry the cursor out of the window, so the result may be below 1: column 0 with a
// left edge of 9 gives -8.
int wherex() { return g_cur_x - g_win_left + 1; }
int wherey() { return g_cur_y - g_win_top + 1; }

void _setcursortype(int cur_t) {
    if (cur_t < _NOCURSOR || cur_t > _NORMALCURSOR) return;
    g_cursor_shape = cur_t;
    touch();
}

// Homes a cursor that DOS output has left outside the window, since console_put checks only the
// right and bottom edges. Returns the last character written, or 0 for an empty string.
int cputs(const char* str) {
    if (!str) return 0;
    // The cursor may stand outside a window set after it moved.
    if (g_cur_x < g_win_left || g_cur_x > g_win_right || g_cur_y < g_win_top || g_cur_y > g_win_bottom) {
        g_cur_x = g_win_left;
        g_cur_y = g_win_top;
    }
    unsigned char last = 0;
    for (const char* p = str; *p; ++p) {
        console_put(*p);
        last = static_cast<unsigned char>(*p);
    }
    touch();
    return last;
}

int cprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = format(fmt, ap);
    va_end(ap);
    cputs(s.c_str());
    return int(s.size());
}

int dos_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = format(fmt, ap);
    va_end(ap);
    pc::screen::stdout_write(s.data(), s.size());
    return int(s.size());
}

int dos_puts(const char* text) {
    if (!text) return 0;
    pc::screen::stdout_write(text, std::strlen(text));
    // The carriage return is needed because dos_put treats a line feed as a move down only.
    pc::screen::stdout_write("\r\n", 2);
    return 1;
}
