#include <gtest/gtest.h>
#include <string>
#include <graphics.h>
#include "toolkit.h"

TEST(Panel, RingSteps) {
    uint16_t pos = 0;
    xv_ringprev(&pos, 1000);
    EXPECT_EQ(pos, 1000);
    xv_ringnext(&pos, 1000);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(xv_ringdist(5, -995, 1000), 11);
    EXPECT_EQ(xv_ringdist(995, -5, 1000), 990);
    EXPECT_EQ(xv_ringdist(7, 0, 1000), 7);
}

// A panel 300 x 100 at the client origin of a window at (0, 0).
static xobject* panel_window(xobject** win = nullptr) {
    boot_toolkit();
    xobject* w = make_window(0, 0, 310, 127, "panel");
    xobject* p = xv_create(XV_PANEL);
    xv_show(w);
    if (win) *win = w;
    return p;
}

TEST(Panel, LinesAndPages) {
    xobject* p = panel_window();
    EXPECT_EQ(p->h, 100);
    EXPECT_EQ(p->textw, 300 - 13);
    xv_print(p, "F1 help\r\nF2 Sweepstart\r\n");
    EXPECT_EQ(p->cx, 3);
    EXPECT_EQ(p->cy, 16);
    xv_print(p, "ab\n");
    EXPECT_GT(p->cx, 3);  // a line feed keeps the column
    EXPECT_EQ(p->cy, 24);
    xv_print(p, "");
    EXPECT_EQ(p->cx, 3);
    EXPECT_EQ(p->cy, 0);
    EXPECT_EQ(xv_pagelimit, -1);

    // Twelve lines fill a 100-pixel page; the thirteenth starts a new one.
    p = panel_window();
    for (int i = 0; i < 12; ++i) xv_print(p, "x\r\n");
    EXPECT_EQ(p->cy, 96);
    EXPECT_EQ(p->top, 0);
    xv_print(p, "y\r\n");
    EXPECT_EQ(p->top, 36);
    EXPECT_EQ(p->cy, 8);
}

TEST(Panel, LongLinesWrapButCarriageReturnsDoNot) {
    xobject* p = panel_window();
    xv_print(p, std::string(120, 'm').c_str());
    EXPECT_GT(p->cy, 0);
    EXPECT_LE(p->cx, p->textw + 7);
    int cy = p->cy;
    // Fill to the edge, then a carriage return: back to the margin, same line.
    while (p->cx + 7 <= p->textw) xv_print(p, "m");
    cy = p->cy;
    xv_print(p, "\r");
    EXPECT_EQ(p->cy, cy);
    EXPECT_EQ(p->cx, 3);
}

TEST(Panel, FullRingDropsTheOldest) {
    xobject* p = panel_window();
    std::string text = "A" + std::string(1000, 'b');
    xv_print(p, text.c_str());
    EXPECT_EQ(xv_ringdist(p->tail, -p->head, p->cap), 1000);
    EXPECT_EQ(p->ring[p->head], 'b');
}

// Rows of the thumb's middle column that show the raised face.
static int thumb_rows(xobject* p) {
    int x = 5 + p->textw + 8, n = 0;
    for (int y = 22 + 12; y <= 22 + p->h - 12; ++y) n += screen_pixel(x, y) == xv_face;
    return n;
}

TEST(Panel, ThumbShowsThePagesPlace) {
    xobject* p = panel_window();
    int track = p->h - 20;
    EXPECT_EQ(thumb_rows(p), track - 3);  // empty: the whole track
    for (int i = 0; i < 30; ++i) xv_print(p, "line\r\n");
    int rows = thumb_rows(p);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, track / 2);
}

TEST(Panel, TextIsInTheSmallFont) {
    xobject* p = panel_window();
    xv_print(p, "Wide");
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    int small = textwidth("Wide");
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    ASSERT_NE(small, textwidth("Wide"));
    EXPECT_EQ(p->cx, 3 + small);
}

// Text panels whose window cannot come to the front, and page redraws.
TEST(Panel, TextForAWindowThatCannotBeShownIsNotKept) {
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

TEST(Panel, ARedrawShowsOnePageFromItsTop) {
    boot_toolkit();
    xobject* win = make_window(0, 0, 310, 127);
    xobject* p = xv_create(XV_PANEL);
    xv_show(win);
    std::string text;
    for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    xv_print(p, text.c_str());
    auto shown = screen_copy();
    uint16_t top = p->top;
    EXPECT_GT(top, 0);  // the third page: 12 lines a page

    // A redraw from the first line stops where the page is full.
    p->top = p->head;
    p->drawpos = p->top;
    p->cy = p->h;
    xv_pagelimit = 1;
    xv_print(p, "");
    EXPECT_EQ(xv_pagelimit, -1);
    EXPECT_EQ(p->top, p->head);
    EXPECT_EQ(p->drawpos, 10 * 8 + 2 * 9);  // at "line 12": lines 0 to 11 fill it
    EXPECT_EQ(p->cy, 96);

    // Back to the page that was shown: the same pixels.
    p->top = top;
    p->drawpos = top;
    p->cy = p->h;
    xv_pagelimit = 1;
    xv_print(p, "");
    EXPECT_TRUE(screen_copy() == shown);
}
