// The int 33h mouse driver. The host feeds it position and buttons and draws
// the pointer itself while the driver's show counter is at 0.
//
// AX 0  reset/detect   -> AX 0xFFFF and BX 3 (buttons) with a driver, AX 0 without
// AX 1  show pointer      counter + 1, never above 0; visible at 0
// AX 2  hide pointer      counter - 1
// AX 3  read           -> BX buttons (1 left, 2 right, 4 middle), CX x, DX y
// AX 4  set position      CX x, DX y, clipped to the screen
#include <algorithm>

#include "bios.h"
#include "pc/bios/services.h"
#include "pc/machine.h"

namespace pc {
namespace {

bool g_driver = true;
int g_x = 320;
int g_y = 240;
int g_buttons = 0;
int g_show_count = -1;
bool g_unread = false;  // changed by the host since the last read
void (*g_on_set_position)(int x, int y) = nullptr;

void clip(int& x, int& y) {
    x = std::clamp(x, 0, screen::WIDTH - 1);
    y = std::clamp(y, 0, screen::HEIGHT - 1);
}

void home() {
    g_x = screen::WIDTH / 2;
    g_y = screen::HEIGHT / 2;
    g_show_count = -1;
}

}  // namespace

namespace mouse {

void set_position(int x, int y) {
    clip(x, y);
    if (x != g_x || y != g_y) g_unread = g_driver;
    g_x = x;
    g_y = y;
}

void set_buttons(int bits) {
    if ((bits & 7) != g_buttons) g_unread = g_driver;
    g_buttons = bits & 7;
}

bool unread_change() { return g_unread; }

bool driver_present() { return g_driver; }

bool pointer_shown() { return g_driver && g_show_count == 0; }

int x() { return g_x; }

int y() { return g_y; }

int buttons() { return g_buttons; }

void on_set_position(void (*fn)(int x, int y)) { g_on_set_position = fn; }

void reset(bool driver) {
    g_driver = driver;
    g_buttons = 0;
    g_unread = false;
    home();
}

void int33(REGS& r) {
    // Only a read is a poll. Showing, hiding and placing the pointer are work
    // the program does on its way somewhere: counted as polls, a show followed
    // by the first read of a wait-for-release would look like idling and let a
    // headless run jump ahead before a menu has even been drawn.
    if (r.x.ax == 3 || !g_driver)
        clock::poll(input_pending());
    else
        clock::advance(10);
    if (!g_driver) {
        if (r.x.ax == 0) r.x.bx = 0;
        return;  // no driver: AX 0 stays 0, nothing else answers
    }
    switch (r.x.ax) {
        case 0:
            home();
            if (g_on_set_position) g_on_set_position(g_x, g_y);
            r.x.ax = 0xFFFF;
            r.x.bx = 3;
            break;
        case 1:
            if (g_show_count < 0) ++g_show_count;
            break;
        case 2: --g_show_count; break;
        case 3:
            g_unread = false;
            r.x.bx = static_cast<unsigned short>(g_buttons);
            r.x.cx = static_cast<unsigned short>(g_x);
            r.x.dx = static_cast<unsigned short>(g_y);
            break;
        case 4: {
            int x = static_cast<short>(r.x.cx), y = static_cast<short>(r.x.dx);
            clip(x, y);
            g_x = x;
            g_y = y;
            if (g_on_set_position) g_on_set_position(g_x, g_y);
            break;
        }
        default: break;
    }
}

}  // namespace mouse
}  // namespace pc
