// Popup menus: opened at the pointer, run with their own mouse loop, and
// taken off again from a save-under image. Right button opens an item's
// submenu, left chooses, middle (or several buttons) leaves.
//
// Layout from the top-left corner (px, py), wid x hgt:
//   title at (px + 3, py + 3), separator at (px + 3, py + 11)
//   item k at (px + 3, py + 8k + 7), its submenu marker at px + wid - 8
#include <algorithm>
#include <cstring>
#include <graphics.h>
#include "xview/xview_private.h"

xobject* xv_menuroot = nullptr;
xobject* xv_menuchosen = nullptr;

enum { XV_MENU_MINW = 12, XV_MENU_MINH = 20 };

// Items as drawing keeps them: no more than the 20 the record holds.
static int xv_menucount(xobject* m) { return std::clamp<int>(m->count, 0, XV_MAXITEMS); }

static void xv_menuitem(xobject* m, int k, int px, int py, int colour) {
    if (k < 1 || k > xv_menucount(m)) return;
    setcolor(colour);
    outtextxy(px + 3, py + 8 * k + 7, m->items[k - 1] ? m->items[k - 1] : "");
}

void xv_popup(xobject* menu) {
    if (menu == nullptr || menu->type != XV_MENU) return;
    xv_boundtexts(menu);
    xv_menuchosen = nullptr;
    if (xv_menuroot == nullptr) xv_menuroot = menu;
    int16_t shown = ms_visible;
    ms_show();
    xv_waitrelease();
    viewporttype caller;
    getviewsettings(&caller);
    xv_viewscreen();

    int16_t px = ms_x, py = ms_y;
    int count = xv_menucount(menu);
    int16_t hgt = int16_t(8 * count + 16);
    int longest = (int)strnlen(menu->text, XV_TEXTLEN);
    int marker = 0;
    for (int k = 0; k < count; ++k) {
        int n = menu->items[k] ? (int)std::strlen(menu->items[k]) : 0;
        if (n > longest) longest = n;
        if (menu->sub[k]) marker = 16;
    }
    int16_t wid = int16_t(8 * longest + marker + 4);
    xv_clamp(&px, &py, &wid, &hgt, XV_MENU_MINW, XV_MENU_MINH);

    if (xv_largestfree() < xv_imagebytes(px, py, px + wid, py + hgt)) {
        xv_errbeep();
        if (xv_menuroot == menu) xv_menuroot = nullptr;
        setviewport(caller.left, caller.top, caller.right, caller.bottom, caller.clip);
        if (!shown) ms_hide();
        return;
    }
    ximage* under = nullptr;
    xv_imagealloc(&under, wid, hgt);
    ms_hide();
    xv_imageget(px, py, px + wid, py + hgt, under);

    xv_frame3d(px, py, wid, hgt, 0, 1);
    xv_frame3d(px + 3, py + 11, wid - 6, 2, 0, 1);
    setcolor(menu->fg);
    outtextxy(px + 3, py + 3, menu->text);
    for (int k = 1; k <= count; ++k) {
        xv_menuitem(menu, k, px, py, k == menu->sel ? xv_bgcolor : xv_fgcolor);
        if (menu->sub[k - 1]) {
            setcolor(xv_fgcolor);
            outtextxy(px + wid - 8, py + 8 * k + 7, ">");
        }
    }

    ms_show();
    int left = 0;
    while (!left && xv_menuchosen == nullptr) {
        ms_poll();
        int k = 0;
        if (px < ms_x && ms_x < px + wid) k = (ms_y - py - 7) / 8;
        if (k < 1 || k > count) k = 0;
        if (k != 0 && k != menu->sel) {
            ms_hide();
            if (menu->sel != 0) xv_menuitem(menu, menu->sel, px, py, xv_fgcolor);
            menu->sel = int16_t(k);
            xv_menuitem(menu, k, px, py, xv_bgcolor);
            ms_show();
        }
        if (ms_buttons) {
            int sel = menu->sel;
            if (ms_buttons > XV_RIGHTBUTTON) {
                left = 1;
            } else if (sel >= 1 && sel <= count) {
                if (ms_buttons == XV_LEFTBUTTON) {
                    xv_menuchosen = menu;
                } else if (menu->sub[sel - 1]) {
                    xv_popup(menu->sub[sel - 1]);
                    ms_show();
                }
            }
            xv_waitrelease();
        }
    }

    ms_hide();
    xv_imageput(px, py, under, COPY_PUT);
    xv_imagefree(under);
    if (xv_menuroot == menu) {
        xv_menuroot = nullptr;
        if (xv_menuchosen) xv_callback(xv_menuchosen->action, xv_menuchosen);
    }
    setviewport(caller.left, caller.top, caller.right, caller.bottom, caller.clip);
    xv_pointerback(shown);
}
