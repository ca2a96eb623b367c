// Text in graphics mode: the 8 x 8 bitmap font scaled by whole cells, and
// the stroked small font scaled by the ratios of the character sizes.
// Text ignores the line style and the write mode; the bitmap font is
// transparent (0 bits leave the screen as it is).
#include <graphics.h>

#include <cstring>

#include "pc/bgi/bgi_state.h"

using namespace pc::bgi;

namespace {
constexpr int MAX_BITMAP_SIZE = 10;
constexpr int NATIVE_STROKE_SIZE = 4;
// Scale of the stroked font for character sizes 1..10 (size 4 is native).
struct Ratio {
    int num, den;
};
constexpr Ratio STROKE_SCALE[11] = {{1, 1}, {3, 5}, {2, 3}, {3, 4}, {1, 1}, {4, 3},
                                    {5, 3}, {2, 1}, {5, 2}, {3, 1}, {4, 1}};

Ratio stroke_scale() { return STROKE_SCALE[gs.charsize]; }

bool stroked() { return gs.font == SMALL_FONT; }

inline void text_pixel(int x, int y) {
    if (x >= gs.clip_left && x <= gs.clip_right && y >= gs.clip_top && y <= gs.clip_bottom)
        fb[y][x] = uint8_t(gs.color);
}

// One bitmap character with its cell's top-left corner at (x, y), screen
// coordinates. Vertical text is the glyph turned a quarter to the left.
void bitmap_char(int x, int y, unsigned char c) {
    const uint8_t* rows = glyph8x8(c);
    int s = gs.charsize;
    for (int r = 0; r < 8; ++r) {
        uint8_t bits = rows[r];
        if (!bits) continue;
        for (int col = 0; col < 8; ++col) {
            if (!(bits & (0x80 >> col))) continue;
            int px = gs.direction == HORIZ_DIR ? x + col * s : x + r * s;
            int py = gs.direction == HORIZ_DIR ? y + r * s : y + (7 - col) * s;
            if (s == 1) {
                text_pixel(px, py);
                continue;
            }
            for (int dy = 0; dy < s; ++dy)
                for (int dx = 0; dx < s; ++dx) text_pixel(px + dx, py + dy);
        }
    }
}

void draw_bitmap(int x, int y, const char* s) {
    int cell = 8 * gs.charsize;
    int n = int(std::strlen(s));
    for (int i = 0; i < n; ++i) {
        if (gs.direction == HORIZ_DIR)
            bitmap_char(x + i * cell, y, static_cast<unsigned char>(s[i]));
        else
            bitmap_char(x, y - (i + 1) * cell + 1, static_cast<unsigned char>(s[i]));
    }
}

// Stroked text with its pen starting at (x, base), screen coordinates.
void draw_stroked(int x, int base, const char* s) {
    Ratio k = stroke_scale();
    int advance = 0;  // font units so far, scaled once so sizes do not drift
    for (; *s; ++s) {
        const StrokeGlyph& g = small_glyph(static_cast<unsigned char>(*s));
        int pen = advance * k.num / k.den;
        int px = 0, py = 0;
        for (int i = 0; i < g.count; ++i) {
            const Stroke& st = g.strokes[i];
            int sx = st.x * k.num / k.den, sy = st.y * k.num / k.den;
            int ax, ay;
            if (gs.direction == HORIZ_DIR) {
                ax = x + pen + sx;
                ay = base - sy;
            } else {
                ax = x - sy;
                ay = base - pen - sx;
            }
            if (st.draw) draw_line_abs(px, py, ax, ay, true);  // zero length: a dot
            px = ax;
            py = ay;
        }
        advance += g.width;
    }
}

int stroked_width(const char* s) {
    int units = 0;
    for (; *s; ++s) units += small_glyph(static_cast<unsigned char>(*s)).width;
    Ratio k = stroke_scale();
    return units * k.num / k.den;
}

void draw_text(int x, int y, const char* s) {
    int tw = textwidth(s), th = textheight(s);
    // Horizontal text: justified along x by its width, along y by its
    // height. Vertical text: the same with the axes exchanged.
    int along = gs.horiz == CENTER_TEXT ? tw / 2 : gs.horiz == RIGHT_TEXT ? tw : 0;
    int across = gs.vert == CENTER_TEXT ? th / 2 : gs.vert == BOTTOM_TEXT ? th : 0;
    x += gs.vp_left;
    y += gs.vp_top;
    if (!stroked()) {
        if (gs.direction == HORIZ_DIR)
            draw_bitmap(x - along, y - across, s);
        else
            draw_bitmap(x - across, y + along, s);
    } else {
        // The baseline lies at y for BOTTOM and a text height below y for
        // TOP, so top-justified capitals start three rows under y and the
        // descenders hang below the text height.
        int base_shift = gs.vert == TOP_TEXT ? th : gs.vert == CENTER_TEXT ? th / 2 : 0;
        if (gs.direction == HORIZ_DIR)
            draw_stroked(x - along, y + base_shift, s);
        else
            draw_stroked(x + base_shift, y + along, s);
    }
    touch();
}
}  // namespace

void outtext(const char* textstring) {
    if (!textstring) return;
    draw_text(gs.cp_x, gs.cp_y, textstring);
    if (gs.horiz == LEFT_TEXT && gs.direction == HORIZ_DIR) gs.cp_x += textwidth(textstring);
}

void outtextxy(int x, int y, const char* textstring) {
    if (textstring) draw_text(x, y, textstring);
}

int textwidth(const char* textstring) {
    if (!textstring) return 0;
    if (stroked()) return stroked_width(textstring);
    return 8 * gs.charsize * int(std::strlen(textstring));
}

int textheight(const char* /*textstring*/) {
    if (stroked()) {
        Ratio k = stroke_scale();
        return (SMALL_CAP - SMALL_DESC) * k.num / k.den;
    }
    return 8 * gs.charsize;
}

void settextstyle(int font, int direction, int charsize) {
    if (direction != HORIZ_DIR && direction != VERT_DIR) {
        set_error(grError);
        return;
    }
    if (font < DEFAULT_FONT || font > GOTHIC_FONT) {
        set_error(grInvalidFontNum);
        return;
    }
    if (font != DEFAULT_FONT && font != SMALL_FONT) {
        // Only the small font is compiled in; the others would come from
        // font files, which this machine does not have.
        set_error(grFontNotFound);
        font = DEFAULT_FONT;
    }
    if (charsize < 0) charsize = 1;
    if (charsize > MAX_BITMAP_SIZE) charsize = MAX_BITMAP_SIZE;
    if (font == DEFAULT_FONT && charsize == 0) charsize = 1;
    if (font == SMALL_FONT && charsize == 0) charsize = NATIVE_STROKE_SIZE;
    gs.font = font;
    gs.direction = direction;
    gs.charsize = charsize;
}

void settextjustify(int horiz, int vert) {
    if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) {
        set_error(grError);
        return;
    }
    gs.horiz = horiz;
    gs.vert = vert;
}

void gettextsettings(textsettingstype* info) {
    if (!info) return;
    info->font = gs.font;
    info->direction = gs.direction;
    info->charsize = gs.charsize;
    info->horiz = gs.horiz;
    info->vert = gs.vert;
}
