// Pixels, lines, outlines and fills.
//
// Fill patterns: 8 row bytes, row = screen y mod 8, the most significant bit
// the pixel at screen x mod 8 = 0. A 1 bit takes the fill colour, a 0 bit the
// background (pixel value 0): patterns are opaque, anchored to the screen.
#include <graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/bgi/bgi_state.h"

namespace pc::bgi {

namespace {
// Indexed by fillstyle, so the rows must stay in the order of the constants named beside them. In
// LTSLASH_FILL row 0 is 0x01, which sets x mod 8 = 7, and row 1 is 0x02, which sets 6: the line
// moves left as it goes down.
constexpr uint8_t FILL_PATTERNS[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // EMPTY_FILL
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // SOLID_FILL
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // LINE_FILL
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // LTSLASH_FILL
    {0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1, 0x83},  // SLASH_FILL
    {0x07, 0x83, 0xC1, 0xE0, 0x70, 0x38, 0x1C, 0x0E},  // BKSLASH_FILL
    {0x5A, 0x2D, 0x96, 0x4B, 0xA5, 0xD2, 0x69, 0xB4},  // LTBKSLASH_FILL
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // HATCH_FILL
    {0x18, 0x24, 0x42, 0x81, 0x81, 0x42, 0x24, 0x18},  // XHATCH_FILL
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // INTERLEAVE_FILL
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // WIDE_DOT_FILL
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // CLOSE_DOT_FILL
};

// A style other than USER_FILL indexes the table unchecked, so fillstyle must be 0..11 or
// USER_FILL.
const uint8_t* fill_rows() { return gs.fillstyle == USER_FILL ? gs.userfill : FILL_PATTERNS[gs.fillstyle]; }

// Both ends are inclusive. For plotted pixels this is the one bounds test before fb is indexed, so
// the clip rectangle must itself stay inside the screen.
bool visible(int x, int y) {
    return x >= gs.clip_left && x <= gs.clip_right && y >= gs.clip_top && y <= gs.clip_bottom;
}

// XOR with the same colour twice restores the pixel: 9 ^ 15 = 6, then 6 ^ 15 = 9. The colour is
// not masked here, so it must already be 0..15.
inline void plot(int x, int y, int color, bool xor_mode) {
    if (!visible(x, y)) return;
    if (xor_mode)
        fb[y][x] ^= uint8_t(color);
    else
        fb[y][x] = uint8_t(color);
}

// Clips a span to the drawing rectangle; false when nothing is left.
bool clip_span(int y, int& x0, int& x1) {
    // The ends may come in either order and are changed in place, so a caller that needs its
    // originals passes copies.
    if (y < gs.clip_top || y > gs.clip_bottom) return false;
    if (x0 > x1) std::swap(x0, x1);
    x0 = std::max(x0, gs.clip_left);
    x1 = std::min(x1, gs.clip_right);
    return x0 <= x1;
}

void fill_rect_abs(int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // Rows are cut to the clip rectangle before the loop, so a rectangle reaching far off the
    // screen costs no more than its visible rows.
    t = std::max(t, gs.clip_top);
    b = std::min(b, gs.clip_bottom);
    for (int y = t; y <= b; ++y) {
        int x0 = l, x1 = r;
        if (clip_span(y, x0, x1)) fill_span(y, x0, x1);
    }
}

// A perimeter drawn pixel by pixel exactly once, so an XOR rectangle
// toggles its corners cleanly.
void rectangle_abs(int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    draw_line_abs(l, t, r, t, false);
    // With one row, the bottom edge would be the top edge again and XOR would erase it.
    if (b == t) return;
    draw_line_abs(l, b, r, b, false);
    // With two rows there is nothing between the edges: t + 1 would be b and b - 1 would be t, and
    // the side lines would run back over the corners.
    if (b - t < 2) return;
    draw_line_abs(l, t + 1, l, b - 1, false);
    if (r != l) draw_line_abs(r, t + 1, r, b - 1, false);
}

void polyline(int n, const int* pts, bool close) {
    if (n < 1 || !pts) return;
    int ox = gs.vp_left, oy = gs.vp_top;
    if (n == 1) {
        draw_line_abs(pts[0] + ox, pts[1] + oy, pts[0] + ox, pts[1] + oy, false);
        return;
    }
    // A figure that ends where it began has its last pixel drawn by the first segment already, so
    // the last segment must leave it out.
    bool closed = close || (pts[0] == pts[2 * (n - 1)] && pts[1] == pts[2 * (n - 1) + 1]);
    // Closing adds the edge from the last point back to the first. A closed triangle gets three
    // segments: the second and third skip their first pixel, and the third skips its last one too.
    int segments = close ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        int j = (i + 1) % n;
        bool last = i == segments - 1;
        // Shared vertices are drawn once, so XOR outlines keep their corners.
        draw_line_abs(pts[2 * i] + ox, pts[2 * i + 1] + oy, pts[2 * j] + ox, pts[2 * j + 1] + oy, false,
                      i > 0, last && closed);
    }
}
}  // namespace

// Needs x0 <= x1 and a span inside the screen, since nothing is checked here. The write mode is
// not consulted: fills overwrite even while lines are drawn in XOR.
void fill_span(int y, int x0, int x1) {
    uint8_t* row = &fb[y][0];
    uint8_t bits = fill_rows()[y & 7];
    uint8_t c = uint8_t(gs.fillcolor);
    if (bits == 0xFF) {
        std::memset(row + x0, c, size_t(x1 - x0 + 1));
        return;
    }
    if (bits == 0) {
        std::memset(row + x0, 0, size_t(x1 - x0 + 1));
        return;
    }
    // One pattern period, indexed by x mod 8, so adjoining spans continue the same pattern
    // wherever they start.
    uint8_t cell[8];
    for (int i = 0; i < 8; ++i) cell[i] = (bits & (0x80 >> i)) ? c : 0;
    uint64_t word;
    std::memcpy(&word, cell, 8);
    int x = x0;
    // Single pixels up to a multiple of 8, then whole cells, then the rest. For 5..20 that is 5..7
    // singly, 8..15 in one copy and 16..20 singly.
    for (; x <= x1 && (x & 7); ++x) row[x] = cell[x & 7];
    for (; x + 7 <= x1; x += 8) std::memcpy(row + x, &word, 8);
    for (; x <= x1; ++x) row[x] = cell[x & 7];
}

// Steps along the longer axis and carries the error for the other. From (0,0) to (4,2) it visits
// (0,0), (1,0), (2,1), (3,1), (4,2). Clipping is left to plot, pixel by pixel, so a partly hidden
// line keeps its slope and the phase of its pattern.
void draw_line_abs(int x0, int y0, int x1, int y1, bool plain, bool skip_first, bool skip_last) {
    int color = gs.color;
    bool xor_mode = !plain && gs.writemode == XOR_PUT;
    uint16_t pattern = plain ? 0xFFFF : gs.linepattern;
    bool thick = !plain && gs.thickness == THICK_WIDTH;
    int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    bool mostly_horizontal = dx >= dy;
    int steps = std::max(dx, dy);
    int err = dx - dy;
    int x = x0, y = y0;
    for (int i = 0; i <= steps; ++i) {
        // Skipped pixels still use up a pattern bit. A line of one point obeys skip_first alone,
        // so skip_last cannot make a dot vanish.
        bool skip = (i == 0 && skip_first) || (i == steps && skip_last && steps > 0);
        // The pattern's most significant bit is the first pixel of the line.
        if (!skip && (pattern & (0x8000 >> (i & 15)))) {
            plot(x, y, color, xor_mode);
            if (thick) {
                // The extra pixels go across the direction of travel, making the line three wide;
                // an exact diagonal counts as horizontal.
                if (mostly_horizontal) {
                    plot(x, y - 1, color, xor_mode);
                    plot(x, y + 1, color, xor_mode);
                } else {
                    plot(x - 1, y, color, xor_mode);
                    plot(x + 1, y, color, xor_mode);
                }
            }
        }
        // Both tests must use the error from before this step, so it is saved before either branch
        // changes it.
        int e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace pc::bgi

using namespace pc::bgi;

unsigned getpixel(int x, int y) {
    x += gs.vp_left;
    y += gs.vp_top;
    // Tested against the screen, not the clip rectangle, so pixels outside the viewport can be
    // read; off the screen the result is 0.
    if (x < 0 || x >= W || y < 0 || y >= H) return 0;
    return fb[y][x];
}

void putpixel(int x, int y, int color) {
    x += gs.vp_left;
    y += gs.vp_top;
    if (!visible(x, y)) return;
    fb[y][x] = uint8_t(color & 15);
    touch();
}

void line(int x1, int y1, int x2, int y2) {
    draw_line_abs(x1 + gs.vp_left, y1 + gs.vp_top, x2 + gs.vp_left, y2 + gs.vp_top, false);
    touch();
}

void lineto(int x, int y) {
    line(gs.cp_x, gs.cp_y, x, y);
    // The position moves even when the line was clipped away, so a chain of calls stays connected.
    gs.cp_x = x;
    gs.cp_y = y;
}

void linerel(int dx, int dy) { lineto(gs.cp_x + dx, gs.cp_y + dy); }

void rectangle(int left, int top, int right, int bottom) {
    rectangle_abs(left + gs.vp_left, top + gs.vp_top, right + gs.vp_left, bottom + gs.vp_top);
    touch();
}

void drawpoly(int numpoints, const int* polypoints) {
    polyline(numpoints, polypoints, false);
    touch();
}

void bar(int left, int top, int right, int bottom) {
    fill_rect_abs(left + gs.vp_left, top + gs.vp_top, right + gs.vp_left, bottom + gs.vp_top);
    touch();
}

void bar3d(int left, int top, int right, int bottom, int depth, int topflag) {
    // The corners are ordered first because the depth edges below start from the right and bottom
    // sides.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    bar(left, top, right, bottom);
    rectangle(left, top, right, bottom);
    if (depth == 0) return;  // the 3-D edges would lie on the outline
    int ox = gs.vp_left, oy = gs.vp_top;
    int l = left + ox, t = top + oy, r = right + ox, b = bottom + oy;
    // Each edge leaves out the pixels that the outline or an earlier edge has drawn, so XOR does
    // not cancel the joints.
    draw_line_abs(r, b, r + depth, b - depth, false, true);
    draw_line_abs(r + depth, b - depth, r + depth, t - depth, false, true);
    if (topflag) {
        draw_line_abs(l, t, l + depth, t - depth, false, true);
        draw_line_abs(l + depth, t - depth, r + depth, t - depth, false, true, true);
        draw_line_abs(r, t, r + depth, t - depth, false, true, true);
    }
}

void fillpoly(int numpoints, const int* polypoints) {
    if (numpoints < 2 || !polypoints) {
        drawpoly(numpoints, polypoints);
        return;
    }
    int ox = gs.vp_left, oy = gs.vp_top;
    int ymin = polypoints[1], ymax = polypoints[1];
    for (int i = 1; i < numpoints; ++i) {
        ymin = std::min(ymin, polypoints[2 * i + 1]);
        ymax = std::max(ymax, polypoints[2 * i + 1]);
    }
    std::vector<double> xs;
    // Even-odd rule on the pixel rows; each edge covers [its top, its
    // bottom) so that a vertex is counted once. Spans run to the pixels
    // nearest the crossings, the ones the outline drawn afterwards takes,
    // so no gap opens between fill and outline.
    for (int y = ymin; y <= ymax; ++y) {
        xs.clear();
        double yc = y;
        for (int i = 0; i < numpoints; ++i) {
            int j = (i + 1) % numpoints;
            double xa = polypoints[2 * i], ya = polypoints[2 * i + 1];
            double xb = polypoints[2 * j], yb = polypoints[2 * j + 1];
            // A level edge has no single crossing; the outline draws it.
            if (ya == yb) continue;
            if (ya > yb) {
                std::swap(xa, xb);
                std::swap(ya, yb);
            }
            // For (0,0), (10,0), (0,10) at row 4 the crossings are 0 and 6. Row 10 has none, and
            // the outline supplies it.
            if (yc < ya || yc >= yb) continue;
            xs.push_back(xa + (yc - ya) * (xb - xa) / (yb - ya));
        }
        // Crossings arrive in vertex order; sorted, each pair encloses an inside stretch, so a
        // concave shape can give several spans per row.
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            int x0 = int(std::lround(xs[k])) + ox, x1 = int(std::lround(xs[k + 1])) + ox;
            if (clip_span(y + oy, x0, x1)) fill_span(y + oy, x0, x1);
        }
    }
    polyline(numpoints, polypoints, true);
    touch();
}

void floodfill(int x, int y, int border) {
    x += gs.vp_left;
    y += gs.vp_top;
    border &= 15;
    if (!visible(x, y) || fb[y][x] == border) return;
    // Pattern fills write colours the test would mistake for fresh area, so
    // the region is tracked in its own map.
    static std::vector<uint8_t> seen;
    // The static map keeps its allocation, but must be cleared on each call or earlier fills would
    // block this one.
    seen.assign(size_t(W) * H, 0);
    auto open = [&](int px, int py) { return !seen[size_t(py) * W + px] && fb[py][px] != border; };
    struct Seed {
        int x, y;
    };
    std::vector<Seed> stack{{x, y}};
    while (!stack.empty()) {
        Seed s = stack.back();
        stack.pop_back();
        // Another run may have covered this seed since it was pushed.
        if (!open(s.x, s.y)) continue;
        int l = s.x, r = s.x;
        while (l > gs.clip_left && open(l - 1, s.y)) --l;
        while (r < gs.clip_right && open(r + 1, s.y)) ++r;
        std::memset(&seen[size_t(s.y) * W + l], 1, size_t(r - l + 1));
        for (int ny : {s.y - 1, s.y + 1}) {
            if (ny < gs.clip_top || ny > gs.clip_bottom) continue;
            bool in_run = false;
            for (int px = l; px <= r; ++px) {
                bool o = open(px, ny);
                // One seed per open run is enough, as the run is widened when popped. Looking
                // straight up and down only, the fill does not leak through diagonal gaps.
                if (o && !in_run) stack.push_back({px, ny});
                in_run = o;
            }
        }
        fill_span(s.y, l, r);
    }
    touch();
}

void circle(int xc, int yc, int radius) {
    if (radius < 0) return;
    xc += gs.vp_left;
    yc += gs.vp_top;
    int x = radius, y = 0, err = 1 - radius;
    // Mirrors one eighth of the circle. Points on the axes and diagonals come up twice, so pixels
    // are overwritten, never XORed.
    auto put8 = [&](int px, int py) {
        plot(xc + px, yc + py, gs.color, false);
        plot(xc - px, yc + py, gs.color, false);
        plot(xc + px, yc - py, gs.color, false);
        plot(xc - px, yc - py, gs.color, false);
        plot(xc + py, yc + px, gs.color, false);
        plot(xc - py, yc + px, gs.color, false);
        plot(xc + py, yc - px, gs.color, false);
        plot(xc - py, yc - px, gs.color, false);
    };
    // Radius 5 gives (5,0), (5,1), (5,2), (4,3) and stops at (3,4), where the mirrored eighth
    // takes over. Radius 0 plots the centre.
    while (x >= y) {
        put8(x, y);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
    touch();
}
