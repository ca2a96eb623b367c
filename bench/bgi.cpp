// The graphics library's hot paths: pixels, a full-screen bar, 60-row image
// bands (the window toolkit's save-under unit) and a line of text.
#include <benchmark/benchmark.h>

#include <graphics.h>

#include <vector>

#include "pc/machine.h"

namespace {

void start() {
    pc::screen::reset();
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    for (int y = 0; y < 480; y += 3) {
        setcolor(y & 15);
        line(0, y, 639, 479 - y);
    }
}

void BM_putpixel_getpixel(benchmark::State& state) {
    start();
    unsigned sum = 0;
    int i = 0;
    for (auto _ : state) {
        int x = i % 640, y = (i / 640) % 480;
        putpixel(x, y, i & 15);
        sum += getpixel(639 - x, 479 - y);
        ++i;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_putpixel_getpixel);

void BM_bar_full_screen(benchmark::State& state) {
    start();
    int style = 0;
    for (auto _ : state) {
        // Solid and patterned fills alternate: the desktop is a pattern.
        setfillstyle(style++ & 1 ? SOLID_FILL : XHATCH_FILL, 3);
        bar(0, 0, 639, 479);
    }
}
BENCHMARK(BM_bar_full_screen)->Unit(benchmark::kMicrosecond);

void BM_getimage_band(benchmark::State& state) {
    start();
    std::vector<uint8_t> band(imagesize(0, 0, 639, 59));
    for (auto _ : state) {
        getimage(0, 120, 639, 179, band.data());
        benchmark::DoNotOptimize(band.data());
    }
}
BENCHMARK(BM_getimage_band)->Unit(benchmark::kMicrosecond);

void BM_putimage_band(benchmark::State& state) {
    start();
    std::vector<uint8_t> band(imagesize(0, 0, 639, 59));
    getimage(0, 120, 639, 179, band.data());
    for (auto _ : state) putimage(0, 300, band.data(), COPY_PUT);
}
BENCHMARK(BM_putimage_band)->Unit(benchmark::kMicrosecond);

// The whole screen saved and put back through 8 bands of 60 rows: must stay
// well under 1 ms.
void BM_screen_save_restore_bands(benchmark::State& state) {
    start();
    std::vector<std::vector<uint8_t>> bands(8, std::vector<uint8_t>(imagesize(0, 0, 639, 59)));
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) getimage(0, 60 * i, 639, 60 * i + 59, bands[size_t(i)].data());
        for (int i = 0; i < 8; ++i) putimage(0, 60 * i, bands[size_t(i)].data(), COPY_PUT);
    }
}
BENCHMARK(BM_screen_save_restore_bands)->Unit(benchmark::kMicrosecond);

void BM_outtextxy_60(benchmark::State& state) {
    start();
    const char* text = "Velatone 1.43  Hz 440.0  sweep 20.0 - 20000.0 Hz  MAX volt  ";
    int font = static_cast<int>(state.range(0));
    settextstyle(font, HORIZ_DIR, font == SMALL_FONT ? 4 : 1);
    for (auto _ : state) outtextxy(0, 200, text);
}
BENCHMARK(BM_outtextxy_60)->Arg(DEFAULT_FONT)->Arg(SMALL_FONT)->Unit(benchmark::kMicrosecond);

// What the host does for every frame that changed.
void BM_render_rgb(benchmark::State& state) {
    start();
    std::vector<uint8_t> rgb(640 * 480 * 3);
    for (auto _ : state) {
        pc::screen::render_rgb(rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_render_rgb)->Unit(benchmark::kMicrosecond);

}  // namespace
