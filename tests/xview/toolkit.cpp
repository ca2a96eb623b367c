#include "toolkit.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <dos.h>
#include <graphics.h>
#include "pc/boot.h"
#include "pc/machine.h"
#include "xview/xview_private.h"
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Offscreen, a poll that finds nothing twice ends the run; a script of
// harmless events lets tests poll an idle pointer. The host reads it whole at
// boot, so it lives only that long (one per process: ctest runs side by side).
static std::string idle_script(const std::string& events) {
    std::string path = std::string(BUILD_DIR) + "/xview_idle_" + std::to_string(getpid()) + ".txt";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(events.c_str(), f);
    for (int i = 0; i < 2000; ++i) std::fputs("wait 1\nlock num off\n", f);
    std::fclose(f);
    return path;
}

static void boot(const std::string& events, unsigned long heap, bool mouse_driver) {
    pc::Settings s = pc::offscreen_settings();
    s.script = idle_script(events);
    s.heap = heap;
    s.mouse_driver = mouse_driver;
    std::string error;
    bool up = pc::boot_machine(s, error);
    std::remove(s.script.c_str());
    ASSERT_TRUE(up) << error;
    xv_curwin = xv_last = xv_top = xv_hit = nullptr;
    xv_menuroot = xv_menuchosen = nullptr;
    xv_pagelimit = -1;
    xv_inwindow = 0;
    xv_quit = 0;
    xv_deskpicture = 0;
    xv_lastline[0] = '\0';
    xv_bmppalette = 1;
    registerfarbgidriver(EGAVGA_driver_far);
    registerfarbgifont(small_font_far);
    xv_initgraph(DETECT, VGA);
}

void boot_toolkit(unsigned long heap, bool mouse_driver) { boot("", heap, mouse_driver); }

void boot_scripted(const std::string& events, bool mouse_driver) { boot(events, 8ul << 20, mouse_driver); }

void key(uint16_t word) { ASSERT_TRUE(pc::keyboard::push(word)); }

xobject* make_window(int x, int y, int w, int h, const char* title) {
    xobject* win = xv_create(XV_WINDOW);
    win->x = int16_t(x);
    win->y = int16_t(y);
    win->w = int16_t(w);
    win->h = int16_t(h);
    std::strcpy(win->text, title);
    return win;
}

void leave_free(unsigned long left) {
    unsigned long now = coreleft();
    if (now > left) {
        ASSERT_NE(farmalloc(now - left), nullptr);
    }
}

void no_leak_report() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}
