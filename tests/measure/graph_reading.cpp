#include "graph_reading.h"

#include "support.h"

// The amplitude axis runs in yellow from canvas (22, 0) to (22, 290) and
// meets the frequency axis at (22, 280).
bool find_canvas(const rgb_image& s, int& ox, int& oy) {
    for (int x = 0; x < s.w; x++)
        for (int y = 0; y + 290 < s.h; y++) {
            if (s.colour(x, y) != 14 || s.colour(x, y - 1) == 14) continue;
            int run = 0;
            while (s.colour(x, y + run) == 14) run++;
            if (run >= 280 && s.colour(x + 100, y + 280) == 14 && s.colour(x - 12, y + 280) == 14) {
                ox = x - 22;
                oy = y;
                return true;
            }
        }
    return false;
}

// Segments a..g as bit 0..6, sampled mid-segment of the first of the
// digit's thickening passes; the point sits at (x .. x + 2s, y + 24s) and
// its cell is 5s wide.
static const uint8_t segment_digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

static std::string digits_at(const rgb_image& sh, int x, int y, int colour, int s) {
    std::string text;
    auto lit = [&](int dx, int dy) { return sh.colour(x + dx, y + dy) == colour; };
    for (int cell = 0; cell < 12; cell++) {
        int mask = lit(7 * s, 0) | lit(14 * s, 6 * s) << 1 | lit(14 * s, 18 * s) << 2 |
                   lit(7 * s, 24 * s) << 3 | lit(0, 18 * s) << 4 | lit(0, 6 * s) << 5 |
                   lit(7 * s, 12 * s) << 6;
        // Every digit has b or c; a point's cell may catch the next digit's
        // top and bottom in its middle samples.
        if (!(mask & 0x06)) {
            if (!lit(s, 24 * s)) break;
            text += '.';
            x += 5 * s;
            continue;
        }
        int d = 0;
        while (d < 10 && segment_digits[d] != mask) d++;
        if (d == 10) return "";
        text += (char)('0' + d);
        x += 30 * s;
    }
    return text;
}

std::string read_digits(const rgb_image& sh, int x1, int y1, int x2, int y2, int colour, int s) {
    int left = -1, top = -1;
    for (int y = y1; y <= y2 && top < 0; y++)
        for (int x = x1; x <= x2; x++)
            if (sh.colour(x, y) == colour) {
                top = y;
                break;
            }
    for (int x = x1; x <= x2 && left < 0; x++)
        for (int y = y1; y <= y2; y++)
            if (sh.colour(x, y) == colour) {
                left = x;
                break;
            }
    if (left < 0) return "";
    // Every digit has a pixel in its top row; the first one's left edge lies
    // up to a segment's length left of the leftmost pixel (a "1"). The
    // longest reading as "%.1f" wins.
    std::string best;
    for (int x = left - 15 * s; x <= left; x++) {
        std::string t = digits_at(sh, x, top, colour, s);
        size_t dot = t.find('.');
        if (dot != std::string::npos && dot > 0 && dot + 2 == t.size() && t.size() > best.size()) best = t;
    }
    return best;
}

double played_hz(int fnum, double factor) { return fnum * 4.0 * 4.0 * 49716.0 / (1 << 20) * factor; }

std::string freq_keys(int& base, int target) {
    std::string s;
    auto press = [&](const char* key, int n) {
        while (n > 0) {
            int k = n < 8 ? n : 8;
            s += "key";
            for (int i = 0; i < k; i++) s += std::string(" ") + key;
            s += "\nwait 200\n";
            n -= k;
        }
    };
    int d = target - base;
    const char* dir = d > 0 ? "Up" : "Down";
    int a = d < 0 ? -d : d;
    press("Right", 5);
    press(dir, a / 100);
    press("Left", 2);
    press(dir, a % 100 / 10);
    press("Left", 3);
    press(dir, a % 10);
    base = target;
    return s;
}

std::string save_graph_keys(const std::string& name) {
    return "click left 10 168\nwait 300\nclick left 20 166\nwait 100\ntype " + name +
           "\nkey Enter\nwait 500\nmove 630 470\nwait 100\n";
}
