// Numbers in seven-segment digits, drawn with lines into the viewport.
// Dark segments are drawn in black, so a number of the same length
// overwrites the last one in place; only a change of length clears.
//
//   segment  from               to
//   a        (x+s,  y)          (x+14s, y)
//   b        (x+14s, y+12s)     (x+14s, y)
//   c        (x+14s, y+24s)     (x+14s, y+12s)
//   d        (x+s,  y+24s)      (x+14s, y+24s)
//   e        (x,    y+12s)      (x,     y+24s)
//   f        (x,    y)          (x,     y+12s)
//   g        (x+s,  y+12s)      (x+14s, y+12s)
//   point    (x,    y+24s)      (x+2s,  y+24s)
//
// A number is never cut at the viewport's right edge: where "%.1f" does
// not fit, it is shown rounded to a whole number, and where that does not
// fit either, at the largest smaller size that holds it.
#include "panel/seven_segment.h"
#include <cstdio>
#include <cstring>
#include <graphics.h>

enum { CELL = 30, POINT_CELL = 5, FIRST_ROW = 10, SECOND_ROW = 60, LEFT = 10 };

int16_t last_len = 0;
int16_t second_number = 0;
// The size the last first number was drawn at: a smaller one, taken to
// fit, leaves larger digits behind unless the area is cleared.
static int16_t last_size = 0;

// Bits a..g as 0..6.
static const uint8_t digit_segments[10] = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F,
};

static void draw_segment(int seg, int x, int y, int s) {
    switch (seg) {
        case 0: line(x + s, y, x + 14 * s, y); break;
        case 1: line(x + 14 * s, y + 12 * s, x + 14 * s, y); break;
        case 2: line(x + 14 * s, y + 24 * s, x + 14 * s, y + 12 * s); break;
        case 3: line(x + s, y + 24 * s, x + 14 * s, y + 24 * s); break;
        case 4: line(x, y + 12 * s, x, y + 24 * s); break;
        case 5: line(x, y, x, y + 12 * s); break;
        case 6: line(x + s, y + 12 * s, x + 14 * s, y + 12 * s); break;
    }
}

static void draw_char(char ch, int x, int y, int s, int colour) {
    if (ch == '.') {
        setcolor(colour);
        line(x, y + 24 * s, x + 2 * s, y + 24 * s);
        return;
    }
    if (ch < '0' || ch > '9') return;
    uint8_t lit = digit_segments[ch - '0'];
    for (int seg = 0; seg < 7; seg++) {
        setcolor((lit >> seg) & 1 ? colour : BLACK);
        draw_segment(seg, x, y, s);
    }
}

// The rightmost pixel the text lights, from the viewport's left edge:
// the last digit's right segments or the point, moved by the s passes.
static int text_right(const char* text, int s) {
    int x = LEFT + 1, right = 0;
    for (const char* c = text; *c; c++) {
        if (*c == '.') right = x + 2 * s;
        if (*c >= '0' && *c <= '9') right = x + 14 * s;
        x += *c == '.' ? POINT_CELL * s : CELL * s;
    }
    return right + s;
}

static int viewport_width() {
    viewporttype vp;
    getviewsettings(&vp);
    int right = vp.right < getmaxx() ? vp.right : getmaxx();
    return right - vp.left + 1;
}

// The text and size that fit: one decimal, then none, then smaller digits.
static int fitted_text(float value, int size, char* text, size_t room) {
    int width = viewport_width();
    snprintf(text, room, "%.1f", (double)value);
    if (text_right(text, size) < width) return size;
    snprintf(text, room, "%.0f", (double)value);
    int s = size;
    while (s > 1 && text_right(text, s) >= width) s--;
    return s;
}

void draw_digits(int row, float value, int colour, int size) {
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    setcolor(colour);
    char text[32];
    int s = fitted_text(value, size, text, sizeof text);
    int n = (int)strlen(text);
    if ((n != last_len || s != last_size) && !second_number) clearviewport();
    last_len = (int16_t)n;
    if (!second_number) last_size = (int16_t)s;
    int y0 = row * s;
    int x0 = LEFT;
    for (int i = 0; i <= s; i++) {
        int x = x0 + 1 + i;
        int y = y0 + 1 + i;
        // The terminating NUL takes a cell too.
        for (int k = 0; k <= n; k++) {
            draw_char(text[k], x, y, s, colour);
            x += text[k] == '.' ? POINT_CELL * s : CELL * s;
        }
    }
    setcolor(colour);
}

void draw_number(float first, float second, int colour1, int colour2, int size) {
    draw_digits(FIRST_ROW, first, colour1, size);
    if (colour2 != 0) {
        second_number = 1;
        draw_digits(SECOND_ROW, second, colour2, size);
        second_number = 0;
    }
}
