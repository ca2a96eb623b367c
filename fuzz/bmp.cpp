// The BMP picture reader on any bytes: a file it refuses draws nothing and
// changes nothing; one it takes is drawn and kept within its own buffers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "xview/xview.h"
#include "xview/xview_private.h"

static void start_once() {
    static bool up = false;
    if (up) return;
    pc::Settings s = pc::offscreen_settings();
    s.input = "none";
    std::string error;
    if (!pc::boot_machine(s, error)) {
        std::fprintf(stderr, "fuzz_bmp: %s\n", error.c_str());
        std::abort();
    }
    registerfarbgidriver(EGAVGA_driver_far);
    registerfarbgifont(small_font_far);
    xv_initgraph(DETECT, VGA);
    up = true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start_once();
    setviewport(0, 0, 639, 479, 1);
    const uint8_t* fb = pc::screen::framebuffer();
    std::vector<uint8_t> before(fb, fb + pc::screen::WIDTH * pc::screen::HEIGHT);
    uint8_t pal0[16][3], pal1[16][3];
    pc::screen::palette_rgb(pal0);

    int16_t w = -7, h = -9;
    ximage* image = nullptr;
    xv_drawbmp(20, 30, &w, &h, &image, data, size);
    if (!xv_bmpdrawn) {
        pc::screen::palette_rgb(pal1);
        if (w != -7 || h != -9 || image != nullptr ||
            std::memcmp(before.data(), pc::screen::framebuffer(), before.size()) != 0 ||
            std::memcmp(pal0, pal1, sizeof pal0) != 0)
            std::abort();
        return 0;
    }
    if (w < 0 || w > 663 || h < 0) std::abort();
    // The kept copy gives the same size back.
    int16_t w2 = 0, h2 = 0;
    if (image != nullptr) {
        xv_drawbmp(20, 30, &w2, &h2, &image, data, size);
        if (w2 != w || h2 != h) std::abort();
        xv_imagefree(image);
    }
    setfillstyle(SOLID_FILL, 0);
    bar(0, 0, 639, 479);
    return 0;
}
