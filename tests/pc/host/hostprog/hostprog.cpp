// A small program on the machine for the headless host's scenario tests. It
// prints every key, mouse change and shift-flag change it sees with the
// machine time in ms, and acts on a few keys:
//   Alt-G  graphics mode, a red 100 x 100 square at the top left
//   Alt-D  a blue square at (100, 0), one second's delay, then it turns green
//   q      returns 7          !   aborts (status 3)          Alt-X  returns 0
//   b      busy for ever in wall time, never waiting (for signals)
#include <unistd.h>

#include <cstdio>

#include "bios.h"
#include "conio.h"
#include "dos.h"
#include "graphics.h"
#include "app/main.h"
#include "pc/boot.h"
#include "pc/machine.h"

namespace {

unsigned long ms() { return static_cast<unsigned long>(pc::clock::now() / 1000); }

int on_break() {
    std::printf("%lu break\n", ms());
    return 1;
}

void square(int x, int color) {
    setfillstyle(SOLID_FILL, color);
    bar(x, 0, x + 99, 99);
}

int hostprog_main() {
    setcbrk(1);
    ctrlbrk(on_break);
    clrscr();
    cputs("hostprog");
    REGS r{};
    r.x.ax = 0;
    int86(0x33, &r, &r);
    std::printf("%lu driver %d\n", ms(), r.x.ax == 0xFFFF);
    int mx = -1, my = -1, mb = -1, shift = bioskey(2);
    for (;;) {
        if (kbhit()) {
            int c = getch();
            if (c != 0) {
                std::printf("%lu key %d\n", ms(), c);
                if (c == 'q') return 7;
                if (c == '!') dos_abort();
                if (c == 'b') {
                    std::fflush(stdout);
                    for (;;) {
                        delay_us(1);
                        usleep(100);
                    }
                }
            } else {
                int scan = getch();
                std::printf("%lu key 0 %d\n", ms(), scan);
                if (scan == 0x2D) return 0;
                if (scan == 0x22) {
                    int driver = DETECT, mode = 0;
                    initgraph(&driver, &mode, "");
                    square(0, RED);
                }
                if (scan == 0x20) {
                    square(100, BLUE);
                    delay(1000);
                    square(100, GREEN);
                    std::printf("%lu delayed\n", ms());
                }
            }
            std::fflush(stdout);
        }
        r.x.ax = 3;
        int86(0x33, &r, &r);
        if (r.x.cx != mx || r.x.dx != my || r.x.bx != mb) {
            mx = r.x.cx, my = r.x.dx, mb = r.x.bx;
            std::printf("%lu mouse %d %d %d\n", ms(), mx, my, mb);
            std::fflush(stdout);
        }
        int s = bioskey(2);
        if (s != shift) {
            shift = s;
            std::printf("%lu shift %d\n", ms(), s);
            std::fflush(stdout);
        }
    }
}

}  // namespace

// Tells the machine what the system does: the title and --help are its.
int main(int argc, char** argv) { return pc::boot(argc, argv, hostprog_main, {banner_text, keys_help}); }
