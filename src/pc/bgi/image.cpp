// getimage / putimage / imagesize in the 16-colour driver's layout:
//
//   offset  size            content
//   0       2               width - 1 (little-endian)
//   2       2               height - 1
//   4       4 * bpr * h     each row top to bottom: planes 3, 2, 1, 0, each
//                           bpr = (width + 7) / 8 bytes, the leftmost pixel
//                           in bit 7, the last byte padded with 0 bits
//   ...     2               reserved word (0)
//
// Plane p of a row holds bit p of each pixel value.
#include <graphics.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/bgi/bgi_state.h"

using namespace pc::bgi;

namespace {
constexpr unsigned HEADER = 4, TRAILER = 2;
constexpr unsigned LIMIT = 0xFFFF;  // the driver's 64 KB figure

// Byte b -> 8 pixel bytes, pixel i = bit (7 - i) of b.
constexpr std::array<uint64_t, 256> make_spread() {
    std::array<uint64_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) t[size_t(b)] |= uint64_t(1) << (8 * i);
    return t;
}
constexpr auto SPREAD = make_spread();

inline uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Bit p of 8 pixel bytes gathered into one byte, pixel 0 in bit 7.
inline uint8_t gather(uint64_t px, int p) {
    uint64_t bits = (px >> p) & 0x0101010101010101ull;
    return uint8_t((bits * 0x8040201008040201ull) >> 56);
}

inline unsigned word_at(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
}  // namespace

unsigned imagesize(int left, int top, int right, int bottom) {
    unsigned long w = unsigned(std::abs(right - left)) + 1;
    unsigned long h = unsigned(std::abs(bottom - top)) + 1;
    unsigned long size = HEADER + TRAILER + 4 * ((w + 7) / 8) * h;
    return size >= LIMIT ? LIMIT : unsigned(size);
}

void getimage(int left, int top, int right, int bottom, void* bitmap) {
    if (!bitmap) return;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    int w = right - left + 1, h = bottom - top + 1;
    auto* out = static_cast<uint8_t*>(bitmap);
    out[0] = uint8_t(w - 1);
    out[1] = uint8_t((w - 1) >> 8);
    out[2] = uint8_t(h - 1);
    out[3] = uint8_t((h - 1) >> 8);
    uint8_t* dst = out + HEADER;
    int bpr = (w + 7) / 8;
    int x0 = left + gs.vp_left, y0 = top + gs.vp_top;
    // Pixels off the screen read as 0; the row buffer is padded to whole bytes.
    static std::vector<uint8_t> row_buf;
    row_buf.resize(size_t(bpr) * 8);
    uint8_t* row = row_buf.data();
    for (int r = 0; r < h; ++r) {
        int y = y0 + r;
        std::memset(row, 0, size_t(bpr) * 8);
        if (y >= 0 && y < H) {
            int a = std::max(x0, 0), b = std::min(x0 + w - 1, W - 1);
            if (a <= b) std::memcpy(row + (a - x0), &fb[y][a], size_t(b - a + 1));
        }
        for (int p = 3; p >= 0; --p) {
            for (int i = 0; i < bpr; ++i) dst[i] = gather(load8(row + 8 * i), p);
            dst += bpr;
        }
    }
    dst[0] = dst[1] = 0;
}

void putimage(int left, int top, const void* bitmap, int op) {
    if (!bitmap || op < COPY_PUT || op > NOT_PUT) return;
    const auto* in = static_cast<const uint8_t*>(bitmap);
    int w = int(word_at(in)) + 1, h = int(word_at(in + 2)) + 1;
    int bpr = (w + 7) / 8;
    const uint8_t* src = in + HEADER;
    int x0 = left + gs.vp_left, y0 = top + gs.vp_top;
    // Clipped per pixel to the drawing rectangle, like every other primitive.
    int a = std::max(x0, gs.clip_left), b = std::min(x0 + w - 1, gs.clip_right);
    alignas(8) uint8_t row[W + 16];
    for (int r = 0; r < h; ++r, src += 4 * bpr) {
        int y = y0 + r;
        if (y < gs.clip_top || y > gs.clip_bottom || a > b) continue;
        // Decode only the bytes that hold visible pixels.
        int first = (a - x0) / 8, last = (b - x0) / 8;
        for (int i = first; i <= last; ++i) {
            uint64_t px = SPREAD[src[i]] << 3 | SPREAD[src[bpr + i]] << 2 | SPREAD[src[2 * bpr + i]] << 1 |
                          SPREAD[src[3 * bpr + i]];
            std::memcpy(row + 8 * (i - first), &px, 8);
        }
        const uint8_t* s = row + (a - x0 - 8 * first);
        uint8_t* d = &fb[y][a];
        int n = b - a + 1;
        switch (op) {
            case COPY_PUT: std::memcpy(d, s, size_t(n)); break;
            case XOR_PUT:
                for (int i = 0; i < n; ++i) d[i] ^= s[i];
                break;
            case OR_PUT:
                for (int i = 0; i < n; ++i) d[i] |= s[i];
                break;
            case AND_PUT:
                for (int i = 0; i < n; ++i) d[i] &= s[i];
                break;
            case NOT_PUT:
                for (int i = 0; i < n; ++i) d[i] = uint8_t(~s[i] & 15);
                break;
        }
    }
    touch();
}
