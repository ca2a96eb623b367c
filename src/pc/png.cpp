// PNG pictures of the screen as shown, for shots, tools and tests. The
// picture is encoded in memory, then written whole (wholefile.h).
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "pc/boot.h"
#include "pc/machine.h"
#include "wholefile.h"

namespace pc {
namespace {

void append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void no_flush(png_structp) {}

// libpng reports errors by longjmp, so nothing here needs unwinding; its own
// messages stay quiet, the caller says what failed.
void quiet(png_structp, png_const_charp) {}

bool encode(std::vector<uint8_t>& out, const uint8_t* rgb, int stride, int x, int y, int w, int h) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_set_write_fn(png, &out, append, no_flush);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int row = 0; row < h; ++row) png_write_row(png, rgb + (size_t(y + row) * stride + x) * 3);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

}  // namespace

bool png_of_screen(std::vector<uint8_t>& out, int x, int y, int w, int h) {
    out.clear();
    int sw = screen::width(), sh = screen::height();
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > sw || y + h > sh) return false;
    std::vector<uint8_t> rgb(size_t(sw) * sh * 3);
    screen::render_rgb(rgb.data());
    return encode(out, rgb.data(), sw, x, y, w, h);
}

int write_png(const char* path, int x, int y, int w, int h) {
    std::vector<uint8_t> file;
    if (!png_of_screen(file, x, y, w, h)) return WHOLE_WRITE_ERROR;
    return write_whole(path, file.data(), file.size());
}

}  // namespace pc
