// PNG pictures of the screen as shown, for shots, tools and tests.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "pc/boot.h"
#include "pc/machine.h"

namespace pc {
namespace {

// libpng reports errors by longjmp, so nothing here needs unwinding.
bool encode(std::FILE* f, const uint8_t* rgb, int stride, int x, int y, int w, int h) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int row = 0; row < h; ++row)
            png_write_row(png, rgb + (size_t(y + row) * stride + x) * 3);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

}  // namespace

bool write_png(const char* path, int x, int y, int w, int h) {
    int sw = screen::width(), sh = screen::height();
    if (!path || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > sw || y + h > sh) return false;
    std::vector<uint8_t> rgb(size_t(sw) * sh * 3);
    screen::render_rgb(rgb.data());

    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = encode(f, rgb.data(), sw, x, y, w, h);
    if (std::fclose(f) != 0) ok = false;
    if (!ok) std::remove(path);
    return ok;
}

}  // namespace pc
