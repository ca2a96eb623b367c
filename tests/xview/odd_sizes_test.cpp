// Sizes and texts a caller should not give, and what the toolkit makes of
// them: always something in bounds and defined.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <dos.h>
#include <graphics.h>
#include "support.h"
#include "pc/machine.h"
#include "toolkit.h"
#include "xview/xview_private.h"

namespace {

void quit_on_q() {
    if (xv_event == 'q')
        while (xv_top) xv_close(xv_top);
}

// A left click at screen (x, y), then 'q' ends the run.
std::string click_then_quit(int x, int y) {
    return "wait 50\nmove " + std::to_string(x) + " " + std::to_string(y) +
           "\nwait 20\ndown left\nwait 20\nup left\nwait 20\nkey q\nwait 50\n";
}

TEST(OddSizes, TextsAreCutToTheirFieldsWhateverTheCallerPasses) {
    boot_toolkit();
    xobject* win = make_window(0, 0, 639, 200);
    xobject* button = xv_create(XV_BUTTON);
    std::memset(button->text, 'A', sizeof button->text);  // no terminator at all
    xobject* field = xv_create(XV_FIELD);
    field->y = 30;
    std::memset(field->text, 'b', sizeof field->text);
    std::memset(field->buf, 'c', sizeof field->buf);
    xobject* label = xv_create(XV_LABEL);
    label->y = 60;
    xv_show(win);
    EXPECT_EQ(button->w, 8 * 59 + 4);
    EXPECT_EQ(strnlen(field->buf, sizeof field->buf), 59u);
    std::string longer(200, 'd');
    xv_settext(label, longer.c_str());
    xv_settext(win, longer.c_str());
    EXPECT_EQ(std::string(label->text), std::string(59, 'd'));
    EXPECT_EQ(label->w, 8 * 59 + 4);
}

TEST(OddSizes, AWindowIsNeverSmallerThanItsFrameAndTitle) {
    struct Case {
        int w, h, minw, minh;
        int16_t want_w, want_h;
    };
    const Case cases[] = {
        {5, 20, 1, 10, 10, 27},
        {60, 26, 50, 26, 60, 27},
        {60, -70, 50, -100, 60, 27},  // a negative minimum
        {60, 27, 50, 0, 60, 27},
    };
    for (const Case& c : cases) {
        boot_toolkit();
        xobject* under = make_window(40, 40, 200, 200, "under");
        xobject* win = make_window(50, 50, c.w, c.h);
        win->minw = int16_t(c.minw);
        win->minh = int16_t(c.minh);
        xobject* label = xv_create(XV_LABEL);
        std::strcpy(label->text, "X");
        xv_show(under);
        xv_show(win);  // over another window: it keeps a save-under image
        EXPECT_EQ(win->w, c.want_w) << c.h;
        EXPECT_EQ(win->h, c.want_h) << c.h;
        // The drawing area is the client area's first row, never turned over.
        EXPECT_EQ(win->view.top, 72) << c.h;
        EXPECT_EQ(win->view.bottom, 50 + c.want_h - 5) << c.h;
        EXPECT_LE(win->view.left, win->view.right) << c.h;
        EXPECT_GT(xv_largestfree(), 0u);  // the heap check found its guards whole
        xv_close(win);
        xv_close(under);
    }
}

TEST(OddSizes, NegativeImageSizesAndMinimumsStayInside) {
    boot_toolkit();
    ximage* p = nullptr;
    xv_imagealloc(&p, 10, -70);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nb, 0);
    EXPECT_EQ(p->lsize, imagesize(0, 0, 10, 0));
    EXPECT_GT(xv_largestfree(), 0u);
    xv_imagefree(p);
    EXPECT_EQ(xv_imagebytes(0, 0, 10, -70), xv_imagebytes(0, 0, 10, 0));

    int16_t x = 10, y = 10, w = -50, h = -50;
    xv_clamp(&x, &y, &w, &h, -100, -100);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(OddSizes, AChoicePressReadsNoMoreThanTwentyItems) {
    boot_scripted(click_then_quit(400, 25));
    xv_keyhandler = quit_on_q;
    xobject* win = make_window(0, 0, 639, 100);
    xobject* choice = xv_create(XV_CHOICE);
    static char item[6];
    std::strcpy(item, "xxxxx");
    for (int i = 0; i < 20; ++i) xv_additem(item);
    choice->exclusive = 1;
    choice->sel = 1;
    xv_show(win);
    // Written directly after the choice was drawn: more items than the
    // record holds, and shorter ones than its width was made for.
    choice->count = 25;
    item[1] = '\0';
    xv_run(win);
    EXPECT_EQ(choice->sel, 20);
}

TEST(OddSizes, APanelTwentyPixelsHighJumpsToItsStart) {
    // The panel at the client origin (5, 22), 100 x 20: its track is the one
    // row 10 pixels down, at screen y 32; the scroll bar right of x 94.
    boot_scripted(click_then_quit(100, 32));
    xv_keyhandler = quit_on_q;
    xobject* win = make_window(0, 0, 300, 100);
    xobject* panel = xv_create(XV_PANEL);
    panel->fillw = panel->fillh = 0;
    panel->w = 100;
    panel->h = 20;
    xv_show(win);
    for (int i = 0; i < 200; ++i) xv_print(panel, "line\r\n");  // the ring is full
    ASSERT_NE(panel->head, 0);
    panel->top = panel->tail;
    xv_run(win);
    EXPECT_EQ(panel->top, panel->head);
}

TEST(OddSizes, AMenuShowsNoMoreThanTwentyItems) {
    std::string path = std::string(BUILD_DIR) + "/xview_odd_menu_" + std::to_string(getpid()) + ".png";
    boot_scripted("wait 50\nshot " + path + "\nwait 20\ndown middle\nwait 20\nup middle\nwait 20\n");
    setfillstyle(SOLID_FILL, 2);
    bar(0, 0, 639, 479);
    ms_setpos(100, 100);
    xobject* menu = xv_create(XV_MENU);
    for (int i = 0; i < 20; ++i) xv_additem("item");
    menu->count = 25;
    menu->sub[19] = menu;  // the last one the record holds has a submenu
    xv_popup(menu);
    rgb_image shot;
    ASSERT_TRUE(read_png(path, shot));
    std::remove(path.c_str());
    // 8 x 20 + 16 rows: the dark bottom edge on row 276, green below it.
    EXPECT_EQ(shot.packed(110, 276), 0x000000u);
    for (int y = 277; y < 330; ++y) EXPECT_EQ(shot.packed(110, y), 0x00AA00u) << y;
}

}  // namespace
