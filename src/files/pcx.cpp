// PCX export of the Graph window's drawing area.
//
// The file, little-endian:
//   offset size  value
//        0    1  10 (PCX)             64    1  0
//        1    1  5 (version)          65    1  1 (colour planes)
//        2    1  1 (run-length)       66    2  610 (bytes per line)
//        3    1  8 (bits per pixel)   68    2  2 (palette information)
//        4    8  0, 0, 609, 310       70   58  0
//       12    4  640, 480            128       pixel data, 311 rows of 610
//       16   48  the 16-colour palette          end-769: 12, then the
//                                               palette 16 times
// Runs: a byte C0 + n (n 1..63) and the value; a value below 192 alone is
// one byte. Runs go on across row ends.
//
// Exactly the rows the header declares are written, so that the palette
// marker follows the raster: readers that take the palette from there
// (ImageMagick, netpbm) and those that seek back 769 bytes from the end
// read the same picture.
//
// Pixels outside the current drawing area are written as colour 0, so that
// nothing of the windows below the Graph window gets into the picture.
#include "files/pcx.h"

#include <cstdio>
#include <cstring>

#include "app/front_panel.h"
#include "files/graph_file.h"
#include "graphics.h"
#include "measure/graph_window.h"
#include "xview/mouse.h"
#include "xview/xview.h"

enum { PCX_WIDTH = 610, PCX_ROWS = 311, PCX_HEADER = 128 };
enum { PCX_MAX_RUN = 63, PCX_RUN_FLAG = 0xC0, PCX_PALETTE_MARK = 12 };

static const uint8_t pcx_palette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0xAA, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
static const char pcx_ext[] = ".pcx";

FILE* pcx_file = nullptr;
static int pcx_value = -1;   // pending run, -1 for none
static int pcx_count = -1;

static int pcx_byte(int b) {
    if (!pcx_file) return -1;
    return putc(b, pcx_file) == EOF ? -1 : 0;
}

int pcx_run(int value, int count) {
    if (count <= 1 && value < PCX_RUN_FLAG) return pcx_byte(value);
    while (count > PCX_MAX_RUN) {
        if (pcx_byte(PCX_RUN_FLAG + PCX_MAX_RUN) < 0 || pcx_byte(value) < 0) return -1;
        count -= PCX_MAX_RUN;
    }
    if (pcx_byte(PCX_RUN_FLAG + count) < 0) return -1;
    return pcx_byte(value);
}

int pcx_put(int value) {
    if (value == -1) {
        int r = 0;
        if (pcx_value != -1) r = pcx_run(pcx_value, pcx_count);
        pcx_value = -1;
        pcx_count = -1;
        return r < 0 ? -1 : 0;
    }
    if (value == pcx_value) {
        pcx_count++;
        return 0;
    }
    if (pcx_value != -1) {
        int r = pcx_run(pcx_value, pcx_count);
        if (r < 0) return r;
    }
    pcx_value = value;
    pcx_count = 1;
    return 0;
}

static void put16(uint8_t* p, int v) {
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)((v >> 8) & 0xFF);
}

bool pcx_export(const char* name) {
    snprintf(graph_title, sizeof graph_title, "%s%s", name, pcx_ext);
    FILE* f = fopen(graph_title, "wb");
    if (!f) {
        file_error();
        return false;
    }
    static char buffer[1 << 16];
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    pcx_file = f;

    uint8_t header[PCX_HEADER] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    put16(header + 8, PCX_WIDTH - 1);
    put16(header + 10, PCX_ROWS - 1);
    put16(header + 12, 640);
    put16(header + 14, 480);
    memcpy(header + 16, pcx_palette, sizeof pcx_palette);
    header[65] = 1;
    put16(header + 66, PCX_WIDTH);
    put16(header + 68, 2);
    fwrite(header, 1, sizeof header, f);

    viewporttype vp;
    getviewsettings(&vp);
    int area_w = vp.right - vp.left + 1, area_h = vp.bottom - vp.top + 1;
    for (int y = 0; y < PCX_ROWS; y++)
        for (int x = 0; x < PCX_WIDTH; x++)
            pcx_put(x < area_w && y < area_h ? (int)getpixel(x, y) : 0);
    pcx_put(-1);

    putc(PCX_PALETTE_MARK, f);
    for (int i = 0; i < 16; i++) fwrite(pcx_palette, 1, sizeof pcx_palette, f);
    fclose(f);
    pcx_file = nullptr;
    return true;
}

void pcx_entered(xobject* field) {
    xv_close(pcx_win);
    ms_hide();
    xv_settext(graph_win, graph_title);
    if (pcx_export(field->buf)) ms_show();
}
