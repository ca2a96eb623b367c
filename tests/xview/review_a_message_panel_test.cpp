// Text panels whose window cannot come to the front, and page redraws.
#include <gtest/gtest.h>
#include <string>
#include "toolkit.h"

TEST(ReviewPanel, TextForAWindowThatCannotBeShownIsNotKept)
{
    boot_toolkit(200000);
    xobject* back = make_window(0, 0, 639, 479);
    xobject* win = make_window(100, 100, 310, 127);
    xobject* p = xv_create(XV_PANEL);
    xv_show(back);
    auto before = screen_copy();
    leave_free(1000);
    xv_pagelimit = 1;
    xv_print(p, "lost\r\n");
    EXPECT_EQ(win->open, 0);
    EXPECT_EQ(p->tail, 0);
    EXPECT_EQ(p->head, 0);
    EXPECT_EQ(xv_pagelimit, -1);
    EXPECT_TRUE(screen_copy() == before);
}

TEST(ReviewPanel, ARedrawShowsOnePageFromItsTop)
{
    boot_toolkit();
    xobject* win = make_window(0, 0, 310, 127);
    xobject* p = xv_create(XV_PANEL);
    xv_show(win);
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    xv_print(p, text.c_str());
    auto shown = screen_copy();
    uint16_t top = p->top;
    EXPECT_GT(top, 0);   // the third page: 12 lines a page

    // A redraw from the first line stops where the page is full.
    p->top = p->head;
    p->drawpos = p->top;
    p->cy = p->h;
    xv_pagelimit = 1;
    xv_print(p, "");
    EXPECT_EQ(xv_pagelimit, -1);
    EXPECT_EQ(p->top, p->head);
    EXPECT_EQ(p->drawpos, 10 * 8 + 2 * 9);   // at "line 12": lines 0 to 11 fill it
    EXPECT_EQ(p->cy, 96);

    // Back to the page that was shown: the same pixels.
    p->top = top;
    p->drawpos = top;
    p->cy = p->h;
    xv_pagelimit = 1;
    xv_print(p, "");
    EXPECT_TRUE(screen_copy() == shown);
}
