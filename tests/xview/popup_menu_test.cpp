#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <dos.h>
#include <graphics.h>
#include "support.h"
#include "toolkit.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "xview/xview_private.h"

static int choices;
static void count_choice(xobject*) { ++choices; }

TEST(PopupMenu, ShortOfMemoryItBeepsAndShowsNothing) {
    boot_toolkit(300000);
    xobject* win = make_window(0, 0, 600, 400, "W");
    xv_show(win);
    xobject* menu = xv_create(XV_MENU);
    std::strcpy(menu->text, "a title of some length");
    xv_additem("item");
    menu->action = count_choice;
    xobject* label = xv_create(XV_LABEL);
    auto before = screen_copy();
    leave_free(100);
    choices = 0;
    xv_popup(menu);
    EXPECT_EQ(xv_ok, 0);
    EXPECT_EQ(xv_menuroot, nullptr);  // a later popup is an outermost run again
    EXPECT_EQ(choices, 0);
    ms_hide();
    EXPECT_TRUE(screen_copy() == before);

    xv_ok = 1;
    xv_popup(label);  // not a menu: nothing at all
    EXPECT_EQ(xv_ok, 1);
}

// Popup menus driven by a scripted mouse: the menu runs its own loop, so the
// presses have to come from the machine's input while it waits.
static std::string shot_path(const char* name) {
    return std::string(BUILD_DIR) + "/review_b_" + std::to_string(getpid()) + "_" + name + ".png";
}

// A fresh toolkit whose input is `events`, then harmless events for stray polls.
static void boot_with(const std::string& events) {
    boot_scripted(events);
    // A plain ground, so that the menu's frame stands out from it.
    setfillstyle(SOLID_FILL, 2);
    bar(0, 0, 639, 479);
    ms_setpos(100, 100);
}

// "move X Y" with X, Y relative to the menu's corner at (100, 100), and
// button presses, 50 ms apart.
static std::string at(int dx, int dy) {
    return "wait 50\nmove " + std::to_string(100 + dx) + " " + std::to_string(100 + dy) + "\n";
}
static std::string press(const char* button) {
    return std::string("wait 50\ndown ") + button + "\nwait 20\nup " + button + "\n";
}
static std::string shot(const char* name) { return "wait 50\nshot " + shot_path(name) + "\n"; }

static std::vector<xobject*> chosen;
static void on_choose(xobject* m) { chosen.push_back(m); }

static xobject* make_menu(const char* title, std::vector<const char*> items) {
    xobject* m = xv_create(XV_MENU);
    std::strcpy(m->text, title);
    for (const char* it : items) xv_additem(it);
    m->action = on_choose;
    return m;
}

static uint32_t rgb_of(int colour) {
    uint8_t pal[16][3];
    pc::screen::palette_rgb(pal);
    return uint32_t(pal[colour][0]) << 16 | uint32_t(pal[colour][1]) << 8 | pal[colour][2];
}

// Menu "menu" with one, two, three at (100, 100): 44 x 40, items on the rows
// 115-122, 123-130 and 131-138, between the frame columns 100 and 144.
TEST(PopupMenu, ThePointerPicksTheItemOfItsRowInsideTheFrame) {
    struct Case {
        int dx, dy;
        int sel;
    };
    const Case cases[] = {
        {10, 3, 0},  {10, 14, 0},  // title and separator
        {10, 15, 1}, {10, 22, 1}, {10, 23, 2},
        {10, 38, 3}, {10, 39, 0},  // below the last item, inside the frame
        {0, 20, 0},  {44, 20, 0},  // on the frame columns
        {1, 20, 1},  {43, 30, 2},
    };
    for (const Case& c : cases) {
        boot_with(at(c.dx, c.dy) + press("left") + press("middle"));
        xobject* m = make_menu("menu", {"one", "two", "three"});
        auto before = screen_copy();
        chosen.clear();
        xv_popup(m);
        ms_hide();
        EXPECT_EQ(m->sel, c.sel) << c.dx << "," << c.dy;
        EXPECT_EQ(chosen.size(), c.sel ? 1u : 0u) << c.dx << "," << c.dy;
        EXPECT_TRUE(screen_copy() == before) << c.dx << "," << c.dy;
        EXPECT_EQ(xv_menuroot, nullptr);
    }
}

TEST(PopupMenu, TheHighlightStaysOffTheMenuAndOnReopening) {
    // Item two, then off the menu: a left press there still chooses two.
    boot_with(at(10, 25) + at(300, 300) + press("left") +
              // Opened again with the pointer on the title: two is lit, and
              // a press chooses it without a move.
              shot("reopened") + press("left"));
    xobject* m = make_menu("menu", {"one", "two", "three"});
    chosen.clear();
    xv_popup(m);
    EXPECT_EQ(m->sel, 2);
    ms_setpos(100, 100);
    xv_popup(m);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(m->sel, 2);
    rgb_image s = read_png(shot_path("reopened"));
    std::remove(shot_path("reopened").c_str());
    ASSERT_EQ(s.w, 640);
    auto lit = [&](int top, int colour) {
        int n = 0;
        for (int y = top; y < top + 8; ++y)
            for (int x = 103; x < 140; ++x) n += s.packed(x, y) == rgb_of(colour);
        return n;
    };
    EXPECT_GT(lit(123, xv_bgcolor), 0);  // two
    EXPECT_EQ(lit(115, xv_bgcolor), 0);  // one
    EXPECT_GT(lit(115, xv_fgcolor), 0);
}

TEST(PopupMenu, SizeFollowsTheLongestTextAndTheSubmenuMarker) {
    struct Case {
        const char* title;
        std::vector<const char*> items;
        bool sub;
        int wid, hgt;
    };
    const Case cases[] = {
        {"twelve chars", {"ten chars.", "short"}, false, 100, 32},
        {"twelve chars", {"ten chars.", "short"}, true, 116, 32},
        {"ab", {"one", "two", "three"}, false, 44, 40},
        {"", {}, false, 12, 20},  // raised to the minimum
    };
    for (const Case& c : cases) {
        boot_with(at(200, 200) + shot("size") + press("middle"));
        xobject* m = make_menu(c.title, c.items);
        if (c.sub) m->sub[0] = make_menu("sub", {"x"});
        chosen.clear();
        xv_popup(m);
        rgb_image s = read_png(shot_path("size"));
        std::remove(shot_path("size").c_str());
        ASSERT_EQ(s.w, 640);
        const uint32_t ground = rgb_of(2), dark = rgb_of(xv_dark), light = rgb_of(xv_light);
        EXPECT_EQ(s.packed(100, 100), light) << c.title << c.wid;
        EXPECT_EQ(s.packed(100 + c.wid, 105), dark) << c.title << c.wid;
        EXPECT_EQ(s.packed(101 + c.wid, 105), ground) << c.title << c.wid;
        EXPECT_EQ(s.packed(105, 100 + c.hgt), dark) << c.title << c.hgt;
        EXPECT_EQ(s.packed(105, 101 + c.hgt), ground) << c.title << c.hgt;
        EXPECT_EQ(chosen.size(), 0u);
        EXPECT_EQ(m->sel, 0);
    }
}

TEST(PopupMenu, SubmenusCascadeAndCloseTogetherOrAlone) {
    // two opens the submenu at the pointer (110, 125): its item b is on the
    // rows 148-155. Middle closes the submenu alone; three is then chosen in
    // the outer menu. Opened again, b of the submenu is chosen.
    boot_with(at(10, 25) + press("right") + press("middle") + at(10, 33) + press("left") + at(10, 25) +
              press("right") + at(20, 50) + press("left"));
    xobject* m = make_menu("menu", {"one", "two", "three"});
    xobject* sub = make_menu("sub", {"a", "b"});
    m->sub[1] = sub;
    auto before = screen_copy();
    chosen.clear();
    xv_popup(m);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], m);
    EXPECT_EQ(m->sel, 3);
    EXPECT_EQ(sub->sel, 0);

    ms_setpos(100, 100);
    xv_popup(m);
    ms_hide();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1], sub);  // the submenu's action, not the outer one's
    EXPECT_EQ(sub->sel, 2);
    EXPECT_EQ(m->sel, 2);
    EXPECT_TRUE(screen_copy() == before);
    EXPECT_EQ(xv_menuroot, nullptr);
}
