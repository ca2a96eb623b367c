/*
 * Checks the mouse pointer in both its forms: moved by keys, which the false passed to
 * boot_toolkit selects, and read from the mouse driver. In the first form a key waits in the
 * keyboard queue until ms_poll either uses it for the visible pointer or leaves it for the
 * program, as ms_keyhit then tells. Showing the arrow saves what lies under it and hiding puts
 * that back, so several tests compare whole screens.
 */
#include <gtest/gtest.h>
#include <bios.h>
#include <graphics.h>
#include "toolkit.h"
#include "pc/machine.h"
#include "xview/xview_private.h"

enum : uint16_t {
    K_UP = 0x4800,
    K_DOWN = 0x5000,
    K_LEFT = 0x4B00,
    K_RIGHT = 0x4D00,
    K_HOME = 0x4700,
    K_PGUP = 0x4900,
    K_PGDN = 0x5100,
    K_ENTER = 0x1C0D,
    K_SPACE = 0x3920,
    K_ESC = 0x011B,
    K_A = 0x1E61
};

TEST(MousePointer, KeysMoveThePointerAndAreNotDelivered) {
    boot_toolkit(8ul << 20, false);
    ASSERT_EQ(ms_emulated, 1);
    EXPECT_EQ(ms_x, 319);
    EXPECT_EQ(ms_y, 239);
    struct Case {
        uint16_t key;
        int dx, dy;
    };
    // The rows depend on their order, because the step size carries over: it starts at 8, Home
    // makes it 1, Page Up 32 and Page Down 8 again. So Right moves 8, then 1, then 32.
    const Case cases[] = {
        {K_UP, 0, -8},   {K_DOWN, 0, 8}, {K_LEFT, -8, 0},  {K_RIGHT, 8, 0}, {K_HOME, 0, 0},
        {K_RIGHT, 1, 0}, {K_PGUP, 0, 0}, {K_RIGHT, 32, 0}, {K_PGDN, 0, 0},  {K_UP, 0, -8},
    };
    ms_show();
    for (const Case& c : cases) {
        int x = ms_x, y = ms_y;
        key(c.key);
        ms_poll();
        EXPECT_EQ(ms_x - x, c.dx) << std::hex << c.key;
        EXPECT_EQ(ms_y - y, c.dy) << std::hex << c.key;
        EXPECT_TRUE(pc::keyboard::empty());
        EXPECT_EQ(ms_keyhit(), 0);
    }
    // One poll takes one key, so two keys need two polls. From (5, 3) a step of 8 would pass the
    // edge, and the pointer stops at 0.
    ms_setpos(5, 3);
    key(K_LEFT);
    key(K_UP);
    ms_poll();
    ms_poll();
    EXPECT_EQ(ms_x, 0);
    EXPECT_EQ(ms_y, 0);
}

TEST(MousePointer, ScrollLockHandsTheKeysBack) {
    boot_toolkit(8ul << 20, false);
    ms_show();
    pc::keyboard::set_shift(KB_SCROLL);
    key(K_UP);
    ms_poll();
    EXPECT_EQ(ms_y, 239);
    EXPECT_NE(ms_keyhit(), 0);
    EXPECT_FALSE(pc::keyboard::empty());
}

TEST(MousePointer, OtherKeysReachTheProgramAfterAPoll) {
    boot_toolkit(8ul << 20, false);
    ms_show();
    key(K_A);
    EXPECT_EQ(ms_keyhit(), 0);  // not seen by a poll yet
    ms_poll();
    EXPECT_EQ(ms_keyhit(), 1);
    EXPECT_EQ(bioskey(0) & 0xFF, 'a');
    // Left unclaimed, the next poll drops it.
    key(K_A);
    ms_poll();
    ms_poll();
    EXPECT_TRUE(pc::keyboard::empty());
}

TEST(MousePointer, ButtonsClickOrHoldWithCapsLock) {
    boot_toolkit(8ul << 20, false);
    struct Case {
        uint16_t key;
        int bit;
    };
    for (Case c : {Case{K_ENTER, 1}, Case{K_SPACE, 2}, Case{K_ESC, 4}}) {
        // Caps Lock from the previous case must be off again, or the button would stay down past
        // the next poll.
        pc::keyboard::set_shift(0);
        key(c.key);
        ms_poll();
        EXPECT_EQ(ms_buttons, c.bit);
        ms_poll();
        EXPECT_EQ(ms_buttons, 0);

        pc::keyboard::set_shift(KB_CAPS);
        key(c.key);
        ms_poll();
        ms_poll();
        ms_poll();
        EXPECT_EQ(ms_buttons, c.bit);
        // Under Caps Lock a second press of the same key releases the button.
        key(c.key);
        ms_poll();
        EXPECT_EQ(ms_buttons, 0);
    }
}

TEST(MousePointer, ArrowSavesOnlyTheScreenUnderIt) {
    boot_toolkit(8ul << 20, false);
    // The arrow is cut off by both edges in this corner, and the changing colours reveal a
    // background put back even one pixel out of place.
    for (int y = 470; y < 480; ++y)
        for (int x = 628; x < 640; ++x) putpixel(x, y, (x + y) % 16);
    auto before = screen_copy();
    for (auto [x, y] : {std::pair{635, 200}, std::pair{200, 475}, std::pair{639, 479}}) {
        ms_setpos(x, y);
        ms_show();
        EXPECT_EQ(screen_pixel(x, y), 15);  // the outline at the hot spot
        // A second show must not save the arrow itself as background, and one hide must undo both.
        ms_show();
        ms_hide();
        EXPECT_TRUE(screen_copy() == before) << x << "," << y;
    }
}

TEST(MousePointer, DriverPositionsAreScaled) {
    boot_toolkit();
    ASSERT_EQ(ms_emulated, 0);
    // The driver now counts two columns for one screen pixel: 638 / 2 = 319 when read, 100 * 2 =
    // 200 when set. Rows are not scaled.
    ms_xscale = 2;
    pc::mouse::set_position(638, 100);
    pc::mouse::set_buttons(1);
    ms_poll();
    EXPECT_EQ(ms_x, 319);
    EXPECT_EQ(ms_y, 100);
    EXPECT_EQ(ms_buttons, 1);
    ms_setpos(100, 50);
    EXPECT_EQ(pc::mouse::x(), 200);
    EXPECT_EQ(pc::mouse::y(), 50);

    ms_show();
    ms_show();
    EXPECT_TRUE(pc::mouse::pointer_shown());
    ms_hide();
    EXPECT_FALSE(pc::mouse::pointer_shown());
}

TEST(MousePointer, AMoveWhileShownDrawsTheArrowAtItsNewPlace) {
    // As in a modal loop (a menu, a held button): polls alone move the arrow.
    boot_toolkit(8ul << 20, false);
    auto desk = screen_copy();
    ms_setpos(100, 100);
    ms_show();
    key(K_DOWN);
    ms_poll();
    EXPECT_EQ(ms_visible, 1);
    EXPECT_EQ(screen_pixel(100, 108), 15);  // the tip, outlined in white
    EXPECT_EQ(screen_pixel(102, 110), 0);   // the black inside
    ms_hide();
    EXPECT_TRUE(screen_copy() == desk);
}

TEST(MousePointer, KeysWaitingWhileTheArrowIsHiddenReachTheProgram) {
    // Hidden, the arrow takes no keys: a drawing or editing program reads them.
    boot_toolkit(8ul << 20, false);
    ms_hide();
    key(K_A);
    EXPECT_EQ(ms_keyhit(), 1);
    ms_poll();  // a poll meanwhile does not drop it
    EXPECT_EQ(ms_keyhit(), 1);
    EXPECT_EQ(bioskey(0) & 0xFF, 'a');
}

// The keyboard-driven pointer's own arrow.
TEST(MousePointer, TheArrowIsATriangleWithAStubOutlinedInWhite) {
    boot_toolkit(8ul << 20, false);
    setfillstyle(SOLID_FILL, 5);
    // Painted before the viewport shrinks, since bar counts from the viewport's corner. That
    // viewport ends at 50, so the arrow at (100, 100) has to appear although it lies outside.
    bar(90, 90, 120, 120);
    setviewport(10, 10, 50, 50, 1);  // the caller's settings survive
    setcolor(4);
    ms_setpos(100, 100);
    ms_show();
    struct Case {
        int dx, dy, colour;
    };
    // 15 is the outline, 0 the inside, and 5 the bar still visible beside the arrow.
    const Case cases[] = {
        {0, 0, 15}, {8, 0, 15}, {6, 2, 15}, {8, 4, 15}, {4, 8, 15}, {2, 6, 15},
        {0, 8, 15}, {2, 2, 0},  {1, 5, 0},  {5, 1, 0},  {5, 4, 0},  {4, 5, 0},
        {7, 2, 5},  {2, 7, 5},  {7, 7, 5},  {8, 8, 5},  {9, 0, 5},  {0, 9, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screen_pixel(100 + c.dx, 100 + c.dy), c.colour) << c.dx << "," << c.dy;
    viewporttype vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 10);
    EXPECT_EQ(vp.bottom, 50);
    EXPECT_EQ(getcolor(), 4);
    ms_hide();
    for (const Case& c : cases) EXPECT_EQ(screen_pixel(100 + c.dx, 100 + c.dy), 5);
}
