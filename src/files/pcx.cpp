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
//
// The picture is encoded in memory and written whole: an export that cannot
// be finished leaves whatever file had the name as it was.
#include "files/pcx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/graph_file.h"
#include "graphics.h"
#include "measure/graph_window.h"
#include "panel/state.h"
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
static int pcx_value = -1;  // pending run, -1 for none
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
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    if (!f) {
        whole_lost("PCX file", graph_title, WHOLE_WRITE_ERROR);
        file_error(WHOLE_WRITE_ERROR);
        return false;
    }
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
    bool ok = fwrite(header, 1, sizeof header, f) == sizeof header;

    viewporttype vp;
    getviewsettings(&vp);
    int area_w = vp.right - vp.left + 1, area_h = vp.bottom - vp.top + 1;
    for (int y = 0; y < PCX_ROWS; y++)
        for (int x = 0; x < PCX_WIDTH; x++)
            if (pcx_put(x < area_w && y < area_h ? (int)getpixel(x, y) : 0) < 0) ok = false;
    if (pcx_put(-1) < 0) ok = false;

    if (putc(PCX_PALETTE_MARK, f) == EOF) ok = false;
    for (int i = 0; i < 16; i++)
        if (fwrite(pcx_palette, 1, sizeof pcx_palette, f) != sizeof pcx_palette) ok = false;
    if (fclose(f) != 0) ok = false;
    pcx_file = nullptr;
    int cause = ok ? write_whole(graph_title, data, size) : WHOLE_WRITE_ERROR;
    free(data);
    if (cause) {
        whole_lost("PCX file", graph_title, cause);
        file_error(cause);
        return false;
    }
    return true;
}

void pcx_entered(xobject* field) {
    xv_close(pcx_win);
    ms_hide();
    xv_settext(graph_win, graph_title);
    if (pcx_export(field->buf)) ms_show();
}
