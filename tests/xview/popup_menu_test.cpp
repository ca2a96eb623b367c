#include <gtest/gtest.h>
#include <cstring>
#include "toolkit.h"
#include "xview/xview_private.h"

static int chosen;
static void on_choose(xobject*) { ++chosen; }

TEST(PopupMenu, ShortOfMemoryItBeepsAndShowsNothing)
{
    boot_toolkit(300000);
    xobject* win = make_window(0, 0, 600, 400, "W");
    xv_show(win);
    xobject* menu = xv_create(XV_MENU);
    std::strcpy(menu->text, "a title of some length");
    xv_additem("item");
    menu->action = on_choose;
    xobject* label = xv_create(XV_LABEL);
    auto before = screen_copy();
    leave_free(100);
    chosen = 0;
    xv_popup(menu);
    EXPECT_EQ(xv_ok, 0);
    EXPECT_EQ(xv_menuroot, nullptr);   // a later popup is an outermost run again
    EXPECT_EQ(chosen, 0);
    ms_hide();
    EXPECT_TRUE(screen_copy() == before);

    xv_ok = 1;
    xv_popup(label);   // not a menu: nothing at all
    EXPECT_EQ(xv_ok, 1);
}
