// A small program on the machine for the window scenario: a text banner,
// then one button on the graphics screen. A left click on the button or
// Enter swaps its colour (blue, red); Alt-X ends with status 0. Every key
// word it reads goes to standard error with the shift flags at that moment,
// as "key 1c0d shift 00". The machine under it is the real one, with the
// SDL host.
#include <conio.h>
#include <dos.h>
#include <graphics.h>
#include <bios.h>

#include <chrono>
#include <cstdio>

#include "app/main.h"
#include "pc/boot.h"

namespace {

constexpr int BUTTON_LEFT = 200, BUTTON_TOP = 200, BUTTON_RIGHT = 439, BUTTON_BOTTOM = 279;
constexpr unsigned BANNER_MS = 300;

void draw_button(int colour) {
    setfillstyle(SOLID_FILL, colour);
    bar(BUTTON_LEFT, BUTTON_TOP, BUTTON_RIGHT, BUTTON_BOTTOM);
}

int mouse(int ax, int* bx = nullptr, int* cx = nullptr, int* dx = nullptr) {
    REGS r{};
    r.x.ax = (unsigned short)ax;
    int86(0x33, &r, &r);
    if (bx) *bx = r.x.bx;
    if (cx) *cx = r.x.cx;
    if (dx) *dx = r.x.dx;
    return r.x.ax;
}

int probe() {
    clrscr();
    cputs("sdl probe banner");
    // Real time: the delay lasts as long on the wall clock.
    auto t0 = std::chrono::steady_clock::now();
    delay(BANNER_MS);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    std::fprintf(stderr, "delay %u took %lld ms\n", BANNER_MS, (long long)ms.count());
    int gd = DETECT, gm = 0;
    initgraph(&gd, &gm, "");
    setfillstyle(SOLID_FILL, LIGHTGRAY);
    bar(0, 0, 639, 479);
    int colour = BLUE;
    draw_button(colour);
    bool driver = mouse(0) != 0;
    if (driver) mouse(1);
    int was_down = 0;
    for (;;) {
        if (driver) {
            int b, x, y;
            mouse(3, &b, &x, &y);
            bool inside = x >= BUTTON_LEFT && x <= BUTTON_RIGHT && y >= BUTTON_TOP && y <= BUTTON_BOTTOM;
            if ((b & 1) && !was_down && inside) {
                colour = colour == BLUE ? RED : BLUE;
                draw_button(colour);
            }
            was_down = b & 1;
        }
        if (bioskey(1)) {
            int word = bioskey(0);
            std::fprintf(stderr, "key %04x shift %02x\n", word, bioskey(2) & 0xFF);
            if (word == 0x1C0D) {
                colour = colour == BLUE ? RED : BLUE;
                draw_button(colour);
            } else if (word == 0x2D00) {
                closegraph();
                return 0;
            }
        }
    }
}

}  // namespace

// Tells the machine what the system does: the title and --help are its.
int main(int argc, char** argv) { return pc::boot(argc, argv, probe, {banner_text, keys_help}); }
