// The keyboard-driven pointer's own arrow.
#include <gtest/gtest.h>
#include <graphics.h>
#include "toolkit.h"
#include "xview/xview_private.h"

TEST(ReviewPointer, TheArrowIsATriangleWithAStubOutlinedInWhite)
{
    boot_toolkit(8ul << 20, false);
    setfillstyle(SOLID_FILL, 5);
    bar(90, 90, 120, 120);
    // Clipping is on and the pointer's place (100, 100) lies outside this viewport, so an arrow
    // drawn through the caller's settings would be cut off or shifted.
    setviewport(10, 10, 50, 50, 1);   // the caller's settings survive
    setcolor(4);
    ms_setpos(100, 100);
    ms_show();
    struct Case { int dx, dy, colour; };
    // Offsets from the tip: 15 is the outline, 0 the inside, 5 the ground showing through, as at
    // (9, 0), one column past the outline's end at (8, 0).
    const Case cases[] = {
        {0, 0, 15}, {8, 0, 15}, {6, 2, 15}, {8, 4, 15}, {4, 8, 15}, {2, 6, 15}, {0, 8, 15},
        {2, 2, 0}, {1, 5, 0}, {5, 1, 0}, {5, 4, 0}, {4, 5, 0},
        {7, 2, 5}, {2, 7, 5}, {7, 7, 5}, {8, 8, 5}, {9, 0, 5}, {0, 9, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixel(100 + c.dx, 100 + c.dy), c.colour) << c.dx << "," << c.dy;
    viewporttype vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 10);
    EXPECT_EQ(vp.bottom, 50);
    EXPECT_EQ(getcolor(), 4);
    ms_hide();
    for (const Case& c : cases) EXPECT_EQ(pixel(100 + c.dx, 100 + c.dy), 5);
}
