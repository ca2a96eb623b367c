// 16-colour BMP pictures for picture buttons and labels: read once, drawn
// pixel by pixel, then kept as an image and put back from memory.
//
// File layout read (little-endian):
//   0   "BM"                 14  info header size, 40
//   10  pixel data offset    18  width (1..664)    22  height (1..32767)
//   26  planes, 1            28  bits per pixel, 4 30  compression, 0
//   46  colours used, 0/16   54  16 palette entries: blue, green, red, 0
//   118 rows, bottom row first, two pixels a byte (left one high), each
//       row padded to a multiple of 4 bytes
// Anything else is refused like a missing file, before anything is drawn.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dos.h>
#include <graphics.h>
#include "xview/xview_private.h"

int16_t xv_bmppalette = 1;
int16_t xv_bmpdrawn = 0;

enum { XV_BMPHEADER = 118, XV_ROWBYTES = 332, XV_MAXWIDTH = 664, XV_PATHLEN = 256, XV_MAXHEIGHT = 32767 };

// Where the bytes come from: a file or a block of memory.
struct xv_bmpsource {
    FILE* file;
    const unsigned char* data;
    unsigned long size, pos;
};

static int xv_bmpread(xv_bmpsource* s, unsigned char* dst, unsigned long n) {
    if (s->file) return std::fread(dst, 1, n, s->file) == n;
    if (s->pos > s->size || s->size - s->pos < n) return 0;
    std::memcpy(dst, s->data + s->pos, n);
    s->pos += n;
    return 1;
}

static unsigned long xv_le(const unsigned char* p, int n) {
    unsigned long v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

static unsigned long xv_rowbytes(unsigned long width) { return ((width + 7) / 8 * 8) / 2; }

// The header of a picture this reader can show in full from a file of
// `size` bytes.
static int xv_bmpvalid(const unsigned char* hd, unsigned long size) {
    if (hd[0] != 'B' || hd[1] != 'M') return 0;
    if (xv_le(hd + 14, 4) != 40 || xv_le(hd + 10, 4) != XV_BMPHEADER) return 0;
    if (xv_le(hd + 26, 2) != 1 || xv_le(hd + 28, 2) != 4 || xv_le(hd + 30, 4) != 0) return 0;
    unsigned long used = xv_le(hd + 46, 4);
    if (used != 0 && used != 16) return 0;
    long width = (long)(int32_t)xv_le(hd + 18, 4), height = (long)(int32_t)xv_le(hd + 22, 4);
    if (width < 1 || width > XV_MAXWIDTH || height < 1 || height > XV_MAXHEIGHT) return 0;
    unsigned long need = XV_BMPHEADER + xv_rowbytes((unsigned long)width) * (unsigned long)height;
    return size >= need;
}

static void xv_bmpshow(int x, int y, int16_t* w, int16_t* h, ximage** image, xv_bmpsource* src) {
    unsigned char hd[XV_BMPHEADER];
    if (src->size < XV_BMPHEADER || !xv_bmpread(src, hd, XV_BMPHEADER)) return;
    if (!xv_bmpvalid(hd, src->size)) return;
    int W = int(xv_le(hd + 18, 2)) - 1, H = int(xv_le(hd + 22, 2)) - 1;

    if (xv_bmppalette) {
        for (int i = 0; i < 16; ++i) {
            const unsigned char* e = hd + 54 + 4 * i;
            setrgbpalette(i, e[2] >> 2, e[1] >> 2, e[0] >> 2);
            setpalette(i, i);
        }
    }
    unsigned long n = xv_rowbytes((unsigned long)W + 1);
    unsigned char row[XV_ROWBYTES];
    for (int r = y + H; r >= y; --r) {
        if (!xv_bmpread(src, row, n)) break;
        for (int i = 0; i <= W; ++i) {
            unsigned char b = row[i / 2];
            putpixel(x + i, r, (i & 1) ? (b & 0x0F) : (b >> 4));
        }
    }
    *w = int16_t(W);
    *h = int16_t(H);
    xv_bmpdrawn = 1;
    if (xv_largestfree() >= xv_imagebytes(0, 0, W, H)) {
        xv_imagealloc(image, W, H);
        xv_imageget(x, y, x + W, y + H, *image);
    }
}

// A kept picture goes back from memory; its size is in its band headers.
static int xv_bmpcached(int x, int y, int16_t* w, int16_t* h, ximage** image) {
    ximage* img = *image;
    if (img == nullptr) return 0;
    xv_imageput(x, y, img, COPY_PUT);
    uint16_t first, last;
    std::memcpy(&first, img->v[0], 2);
    std::memcpy(&last, static_cast<unsigned char*>(img->v[img->nb]) + 2, 2);
    *w = int16_t(first);
    *h = int16_t(xv_blockrows * img->nb + last);
    xv_bmpdrawn = 1;
    return 1;
}

void xv_drawbmp(int x, int y, int16_t* w, int16_t* h, ximage** image, const unsigned char* data,
                unsigned long size) {
    xv_bmpdrawn = 0;
    int16_t shown = xv_pointeroff();
    if (!xv_bmpcached(x, y, w, h, image)) {
        xv_bmpsource src = {nullptr, data, size, 0};
        xv_bmpshow(x, y, w, h, image, &src);
    }
    xv_pointerback(shown);
}

static void xv_readbmp(int x, int y, int16_t* w, int16_t* h, ximage** image, const char* name);

void xv_loadbmp(int x, int y, int16_t* w, int16_t* h, ximage** image, const char* name) {
    xv_bmpdrawn = 0;
    int16_t shown = xv_pointeroff();
    if (!xv_bmpcached(x, y, w, h, image)) xv_readbmp(x, y, w, h, image, name);
    xv_pointerback(shown);
}

static void xv_readbmp(int x, int y, int16_t* w, int16_t* h, ximage** image, const char* name) {
    char path[XV_PATHLEN];
    const char* dir = std::getenv("BMP");
    int n = dir ? std::snprintf(path, sizeof path, "%s/%s", dir, name)
                : std::snprintf(path, sizeof path, "%s", name);
    if (n < 0 || n >= XV_PATHLEN) return;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        xv_bmpsource src = {f, nullptr, (unsigned long)size, 0};
        xv_bmpshow(x, y, w, h, image, &src);
    }
    std::fclose(f);
}
