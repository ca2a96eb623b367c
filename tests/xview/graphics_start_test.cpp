// Graphics start-up: a fresh desktop and toolkit state, or on failure the
// text screen with the library's message and the toolkit untouched.
#include <gtest/gtest.h>
#include <conio.h>
#include <graphics.h>
#include <vector>
#include "pc/machine.h"
#include "toolkit.h"
#include "xview/xview_private.h"

static void handler() {}

TEST(GraphicsStart, StartsOnACrossHatchedDesktopWithNoWindow) {
    boot_toolkit();
    EXPECT_EQ(xv_top, nullptr);
    EXPECT_EQ(xv_keyhandler, xv_nokey);
    EXPECT_EQ(xv_insert, 0);
    EXPECT_EQ(ms_xscale, 1);
    EXPECT_EQ(ms_visible, 0);
    EXPECT_EQ(xv_face, 7);
    EXPECT_EQ(xv_deskcolor, 3);
    // Cyan cross-hatch on black, all over.
    int cyan = 0, black = 0;
    for (uint8_t c : screen_copy()) {
        cyan += c == 3;
        black += c == 0;
    }
    EXPECT_GT(cyan, 640 * 480 / 8);
    EXPECT_GT(black, 640 * 480 / 2);
    EXPECT_EQ(cyan + black, 640 * 480);

    // Started again later, the state goes back to its start.
    xobject* win = make_window(10, 10, 200, 100);
    xv_show(win);
    xv_keyhandler = handler;
    xv_insert = 1;
    xv_initgraph(DETECT, VGA);
    EXPECT_EQ(xv_top, nullptr);
    EXPECT_EQ(xv_keyhandler, xv_nokey);
    EXPECT_EQ(xv_insert, 0);
    EXPECT_NE(screen_pixel(15, 15), xv_face);  // the window is painted over
}

static std::vector<uint8_t> text_screen() {
    std::vector<uint8_t> rgb(size_t(pc::screen::width()) * pc::screen::height() * 3);
    pc::screen::render_rgb(rgb.data());
    return rgb;
}

TEST(GraphicsStart, FailureShowsTheMessageInTextModeAndChangesNothing) {
    boot_toolkit();
    xobject* win = make_window(10, 10, 200, 100);
    xv_show(win);
    xv_keyhandler = handler;
    xv_insert = 1;
    restorecrtmode();
    clrscr();
    cputs("Graphics hardware not detected\r\n");
    auto expected = text_screen();

    boot_toolkit();
    win = make_window(10, 10, 200, 100);
    xv_show(win);
    xv_keyhandler = handler;
    xv_insert = 1;
    restorecrtmode();
    clrscr();
    setgraphmode(getgraphmode());
    xv_initgraph(CGA, 0);  // no such hardware here
    ASSERT_TRUE(pc::screen::text_mode());
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 2);
    EXPECT_TRUE(text_screen() == expected);
    EXPECT_EQ(xv_top, win);
    EXPECT_EQ(xv_keyhandler, handler);
    EXPECT_EQ(xv_insert, 1);
}
