// One pointer position and one set of button bits, from the int 33h driver
// or, without one, from the keyboard with an arrow drawn by us.
//
// int 33h (AX): 0 reset/detect, 1 show, 2 hide, 3 read (BX buttons, CX x,
//               DX y), 4 set position (CX x * ms_xscale, DX y)
// int 16h (AH): 0 read key, 1 test key (ZF clear: AH scan), 2 shift flags
//
// Emulation keys, by scan code:
//   01 Esc    middle button     47 Home  step 1      4B Left   move
//   1C Enter  left button       49 PgUp  step 32     4D Right  move
//   39 Space  right button      51 PgDn  step 8      48 Up, 50 Down  move
#include <algorithm>
#include <bios.h>
#include <conio.h>
#include <dos.h>
#include <graphics.h>
#include "xview/xview_private.h"

int16_t ms_x = 0, ms_y = 0;
int16_t ms_buttons = 0;
int16_t ms_xscale = 0;
int16_t ms_visible = 0;
int16_t ms_keyflag = 0;
int16_t ms_emulated = 0;
static void* ms_under = nullptr;
static viewporttype ms_savedview = {0, 0, 0, 0, 0};
static int ms_savedcolor = 0;
int16_t ms_step = 0;
static const int ms_arrow[14] = {0, 0, 8, 0, 6, 2, 8, 4, 4, 8, 2, 6, 0, 8};

enum { MS_INT = 0x33, KB_INT = 0x16, MS_SIZE = 9 };

static void ms_driver(int ax, int cx = 0, int dx = 0, REGS* out = nullptr) {
    REGS in{}, res{};
    in.x.ax = (unsigned short)ax;
    in.x.cx = (unsigned short)cx;
    in.x.dx = (unsigned short)dx;
    int86(MS_INT, &in, &res);
    if (out) *out = res;
}

static int ms_shiftflags() {
    REGS in{}, out{};
    in.h.ah = 2;
    int86(KB_INT, &in, &out);
    return out.h.al;
}

void ms_init() {
    REGS r{};
    ms_driver(0, 0, 0, &r);
    if (r.x.ax == 0) {
        // Without its save area the arrow would wipe what it passes over.
        ms_under = farmalloc(imagesize(0, 0, MS_SIZE - 1, MS_SIZE - 1));
        if (ms_under == nullptr) xv_assert_fail("ms_under!=NULL", __LINE__);
        ms_x = int16_t(getmaxx() / 2);
        ms_y = int16_t(getmaxy() / 2);
        ms_step = 8;
        ms_buttons = 0;
        ms_emulated = 1;
    } else {
        ms_emulated = 0;
    }
    ms_visible = 0;
    ms_xscale = 1;
    ms_keyflag = 0;
}

static void ms_keepview() {
    getviewsettings(&ms_savedview);
    ms_savedcolor = getcolor();
}

static void ms_restoreview() {
    setviewport(ms_savedview.left, ms_savedview.top, ms_savedview.right, ms_savedview.bottom,
                ms_savedview.clip);
    setcolor(ms_savedcolor);
}

void ms_show() {
    if (ms_visible) return;
    if (!ms_emulated) {
        ms_driver(1);
    } else {
        int maxx = getmaxx(), maxy = getmaxy();
        ms_keepview();
        setviewport(0, 0, maxx, maxy, 1);
        // Clipped at the right and the bottom, so hiding puts back only screen.
        getimage(ms_x, ms_y, std::min(ms_x + MS_SIZE - 1, maxx), std::min(ms_y + MS_SIZE - 1, maxy),
                 ms_under);
        setcolor(15);
        setfillstyle(SOLID_FILL, 0);
        setviewport(ms_x, ms_y, maxx, maxy, 1);
        fillpoly(7, ms_arrow);
        ms_restoreview();
    }
    ms_visible = 1;
}

void ms_hide() {
    if (!ms_visible) return;
    if (!ms_emulated) {
        ms_driver(2);
    } else {
        ms_keepview();
        setviewport(0, 0, getmaxx(), getmaxy(), 1);
        putimage(ms_x, ms_y, ms_under, COPY_PUT);
        ms_restoreview();
    }
    ms_visible = 0;
}

void ms_setpos(int x, int y) {
    int shown = ms_visible;
    if (shown) ms_hide();
    if (ms_emulated) {
        ms_x = int16_t(std::clamp(x, 0, getmaxx()));
        ms_y = int16_t(std::clamp(y, 0, getmaxy()));
    } else {
        ms_driver(4, x * ms_xscale, y);
    }
    if (shown) ms_show();
}

void ms_poll() {
    if (!ms_emulated) {
        REGS r{};
        ms_driver(3, 0, 0, &r);
        ms_buttons = int16_t(r.x.bx);
        ms_x = int16_t(unsigned(r.x.cx) / unsigned(ms_xscale > 0 ? ms_xscale : 1));
        ms_y = int16_t(r.x.dx);
        return;
    }
    int flags = ms_shiftflags();
    if (flags & KB_SCROLL) return;
    if (!(flags & KB_CAPS)) ms_buttons = 0;
    REGS in{}, out{};
    if (ms_keyflag) {
        in.h.ah = 0;
        int86(KB_INT, &in, &out);
    }
    ms_keyflag = 0;
    in.h.ah = 1;
    int86(KB_INT, &in, &out);
    if (out.x.flags & FLAG_ZERO) return;
    int used = 1;
    switch (out.h.ah) {
        case XV_SCAN_ESC: ms_buttons ^= XV_MIDDLEBUTTON; break;
        case XV_SCAN_ENTER: ms_buttons ^= XV_LEFTBUTTON; break;
        case XV_SCAN_SPACE: ms_buttons ^= XV_RIGHTBUTTON; break;
        case XV_SCAN_HOME: ms_step = 1; break;
        case XV_SCAN_UP: ms_setpos(ms_x, ms_y - ms_step); break;
        case XV_SCAN_PGUP: ms_step = 32; break;
        case XV_SCAN_LEFT: ms_setpos(ms_x - ms_step, ms_y); break;
        case XV_SCAN_RIGHT: ms_setpos(ms_x + ms_step, ms_y); break;
        case XV_SCAN_DOWN: ms_setpos(ms_x, ms_y + ms_step); break;
        case XV_SCAN_PGDN: ms_step = 8; break;
        default:
            ms_keyflag = 1;
            used = 0;
            break;
    }
    if (used) {
        in.h.ah = 0;
        int86(KB_INT, &in, &out);
    }
}

int16_t ms_keyhit() {
    int16_t r;
    if (ms_emulated && ms_visible && !(ms_shiftflags() & KB_SCROLL))
        r = ms_keyflag;
    else
        r = int16_t(kbhit() != 0);
    ms_keyflag = 0;
    return r;
}

int16_t xv_pointeroff() {
    int16_t shown = ms_visible;
    ms_hide();
    return shown;
}

void xv_pointerback(int16_t shown) {
    if (shown) ms_show();
}

void xv_waitrelease() {
    do {
        ms_poll();
    } while (ms_buttons != 0);
}
