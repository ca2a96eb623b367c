// What the toolkit leaves on the screen after an operation, compared with a
// fresh drawing of the same windows: nothing lost, nothing left behind.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <graphics.h>
#include "support.h"
#include "toolkit.h"
#include "xview/xview_private.h"

namespace {

std::vector<uint8_t> snapshot;
xobject* closing = nullptr;
std::function<void()> on_d;

// 'c' closes `closing` and keeps the screen, 'd' runs on_d and keeps the
// screen, 'q' closes every window.
void keys() {
    if (xv_event == 'c') {
        xv_close(closing);
        snapshot = screen_copy();
    } else if (xv_event == 'd') {
        on_d();
        snapshot = screen_copy();
    } else if (xv_event == 'q') {
        while (xv_top) xv_close(xv_top);
    }
}

std::string at(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 20\n"; }
std::string drag(int x0, int y0, int x1, int y1) {
    return at(x0, y0) + "down left\nwait 20\n" + at(x1, y1) + "up left\nwait 20\n";
}
std::string keys_of(const std::string& chars) {
    std::string s;
    for (char c : chars) s += std::string("key ") + c + "\nwait 20\n";
    return s;
}

xobject* labelled_window(int x, int y, int w, int h, const char* title) {
    xobject* win = make_window(x, y, w, h, title);
    xobject* label = xv_create(XV_LABEL);
    std::strcpy(label->text, title);
    label->y = 20;
    return win;
}

TEST(ScreenOracle, ClosingAResizedWindowGivesBackWhatItNowCovered) {
    // Front (0, 0) 150 x 100 beside Back; grown to 350 x 300 it covers part
    // of Back, and must keep that part to give it back.
    boot_scripted("wait 50\n" + drag(150, 100, 350, 300) + keys_of("cq"));
    xv_keyhandler = keys;
    xobject* back = labelled_window(200, 150, 300, 250, "back");
    xobject* front = labelled_window(0, 0, 150, 100, "front");
    closing = front;
    xv_show(back);
    xv_run(front);
    EXPECT_EQ(front->w, 350);
    auto after = snapshot;

    boot_toolkit();
    xv_show(labelled_window(200, 150, 300, 250, "back"));
    EXPECT_TRUE(after == screen_copy());
}

TEST(ScreenOracle, AMovedWindowDrawsAtItsNewPlace) {
    // Moved by its title bar from (100, 100) to (250, 200); a handler that
    // draws in the front window's area draws there.
    auto draw = [] {
        xv_settext(xv_top, "moved");
        setcolor(4);
        line(0, 0, 40, 30);
        rectangle(0, 0, 60, 40);
    };
    boot_scripted("wait 50\n" + drag(200, 108, 350, 208) + keys_of("dq"));
    xv_keyhandler = keys;
    on_d = draw;
    xobject* win = labelled_window(100, 100, 200, 120, "win");
    xv_run(win);
    EXPECT_EQ(win->x, 250);
    auto after = snapshot;

    boot_toolkit();
    xv_show(labelled_window(250, 200, 200, 120, "win"));
    draw();
    EXPECT_TRUE(after == screen_copy());
}

// The keyboard pointer shown where an operation draws: afterwards the screen
// is what the same operation leaves with the pointer never shown.
TEST(ScreenOracle, TheKeyboardPointerLeavesNoTraceInAnyOperation) {
    struct Op {
        const char* name;
        int px, py;  // where the pointer stands
        std::function<void(xobject* a, xobject* b, xobject* panel, xobject* menu)> run;
    };
    const Op ops[] = {
        {"raise", 160, 110, [](xobject* a, xobject*, xobject*, xobject*) { xv_show(a); }},
        {"restack", 160, 110, [](xobject* a, xobject*, xobject*, xobject*) { xv_restack(a, 0); }},
        {"cycle", 160, 110, [](xobject*, xobject*, xobject*, xobject*) { xv_cycle(); }},
        {"close", 160, 110, [](xobject*, xobject* b, xobject*, xobject*) { xv_close(b); }},
        {"show", 400, 300,
         [](xobject*, xobject*, xobject*, xobject*) { xv_show(make_window(380, 280, 120, 100)); }},
        {"settext", 240, 106, [](xobject*, xobject* b, xobject*, xobject*) { xv_settext(b, "new title"); }},
        {"print", 170, 130,
         [](xobject*, xobject*, xobject* panel, xobject*) { xv_print(panel, "some text\r\nmore\r\n"); }},
        {"popup", 170, 130, [](xobject*, xobject*, xobject*, xobject* menu) { xv_popup(menu); }},
        {"redraw", 151, 200,
         [](xobject*, xobject* b, xobject*, xobject*) {
             xv_face = 5;  // so that the frame changes under the pointer
             xv_draw(b, 1);
             xv_face = 7;
         }},
    };
    for (const Op& op : ops) {
        std::vector<uint8_t> screens[2];
        for (int shown = 0; shown < 2; ++shown) {
            // Esc is the pointer's middle button: it leaves the menu.
            boot_scripted("wait 50\nkey Esc\nwait 20\n", false);
            xobject* a = labelled_window(50, 50, 200, 150, "a");
            xobject* b = make_window(150, 100, 200, 150, "b");
            xobject* panel = xv_create(XV_PANEL);
            panel->x = 10;
            xobject* menu = xv_create(XV_MENU);
            std::strcpy(menu->text, "menu");
            xv_additem("one");
            xv_additem("two");
            xv_show(a);
            xv_show(b);
            xv_viewscreen();
            ms_setpos(op.px, op.py);
            if (shown) ms_show();
            op.run(a, b, panel, menu);
            EXPECT_EQ(ms_visible, shown) << op.name;  // given back as it was
            ms_hide();
            screens[shown] = screen_copy();
        }
        EXPECT_TRUE(screens[0] == screens[1]) << op.name;
    }
}

TEST(ScreenOracle, AMenuUnderTheKeyboardArrowLooksAsUnderTheMouse) {
    // The arrow opens the menu at (100, 100) on its title, then moves onto
    // the first item; apart from the arrow the menu is what the mouse shows.
    std::string shot = std::string(BUILD_DIR) + "/xview_oracle_menu_" + std::to_string(getpid());
    rgb_image seen[2];
    for (int mouse = 0; mouse < 2; ++mouse) {
        std::string path = shot + std::to_string(mouse) + ".png";
        boot_scripted(std::string("wait 50\n") +
                          (mouse ? "move 100 116\n" : "key Down\nwait 20\nkey Down\n") + "wait 50\nshot " +
                          path + "\nwait 20\n" + (mouse ? "down middle\nwait 20\nup middle\n" : "key Esc\n") +
                          "wait 20\n",
                      mouse == 1);
        xobject* menu = xv_create(XV_MENU);
        std::strcpy(menu->text, "menu");
        xv_additem("one");
        xv_additem("two");
        ms_setpos(100, 100);
        xv_popup(menu);
        ASSERT_TRUE(read_png(path, seen[mouse]));
        std::remove(path.c_str());
    }
    int differ = 0;
    for (int y = 90; y < 160; ++y)
        for (int x = 90; x < 160; ++x) {
            bool arrow = x >= 100 && x <= 108 && y >= 116 && y <= 124;
            differ += !arrow && seen[0].packed(x, y) != seen[1].packed(x, y);
        }
    EXPECT_EQ(differ, 0);
}

int paints = 0;
void count_paint(xobject*) { ++paints; }

TEST(ScreenOracle, APressOnACanvasDoesNotPaintIt) {
    boot_scripted("wait 50\nmove 100 100\nwait 20\ndown left\nwait 20\nup left\nwait 20\n" + keys_of("q"));
    xv_keyhandler = keys;
    xobject* win = make_window(0, 0, 300, 200);
    xobject* canvas = xv_create(XV_CANVAS);
    canvas->action = count_paint;
    paints = 0;
    xv_run(win);
    EXPECT_EQ(paints, 1);  // drawn once with its window, never on the press
}

TEST(ScreenOracle, ATrackJumpGoesBackToTheStartOfItsLine) {
    // A 300 x 100 panel at the client origin (5, 22); its track runs from 10
    // to 90 pixels down, the scroll bar right of x 294.
    std::string lines;
    for (int i = 10; i < 40; ++i) lines += "line " + std::to_string(i) + "\r\n";  // 9 characters each
    for (int my : {23, 57, 71}) {
        boot_scripted("wait 50\nmove 300 " + std::to_string(22 + my) +
                      "\nwait 20\ndown left\nwait 20\nup left\nwait 20\n" + keys_of("q"));
        xv_keyhandler = keys;
        xobject* win = make_window(0, 0, 310, 127);
        xobject* panel = xv_create(XV_PANEL);
        xv_show(win);
        xv_print(panel, lines.c_str());
        xv_run(win);
        int jump = int(270.0 * (my - 10) / 80);
        EXPECT_EQ(panel->top, jump / 9 * 9) << my;
    }
}

TEST(ScreenOracle, ARejectedNumberIsEditedAgainFromItsLastCharacter) {
    // "11" is refused; Del on the last character leaves "1". A cursor one
    // place further out would delete nothing and give 7 in the end.
    boot_scripted("wait 50\nmove 40 26\nwait 20\ndown left\nwait 20\nup left\nwait 20\n" + keys_of("11") +
                  "key Enter\nwait 20\nkey Del\nwait 20\nkey Enter\nwait 20\n"
                  "key Backspace\nwait 20\nkey Backspace\nwait 20\n" +
                  keys_of("7") + "key Enter\nwait 20\n" + keys_of("q"));
    xv_keyhandler = keys;
    xobject* win = make_window(0, 0, 300, 100);
    xobject* field = xv_create(XV_FIELD);
    std::strcpy(field->text, "n");
    field->kind = XV_FIELD_INTEGER;
    field->imin = 1;
    field->imax = 10;
    field->ival = 5;
    xv_run(win);
    EXPECT_EQ(field->ival, 1);
}

TEST(ScreenOracle, AFullRingShowsWhatARedrawOfItsPageShows) {
    // Appended past its 1000 characters, the panel must show the page and
    // thumb that drawing the window afresh shows.
    for (int lines : {120, 130, 200}) {
        boot_toolkit();
        xobject* win = make_window(0, 0, 310, 127);
        xobject* panel = xv_create(XV_PANEL);
        xv_show(win);
        for (int i = 0; i < lines; ++i) xv_print(panel, i % 7 ? "a line\r\n" : "a longer line here\r\n");
        auto appended = screen_copy();
        xv_close(win);
        xv_show(win);
        EXPECT_TRUE(appended == screen_copy()) << lines;
    }
}

TEST(ScreenOracle, AFullRingShowsTheTextItHoldsFromItsOldestCharacter) {
    // 1200 characters at once: the 1000 kept are drawn as if only they had
    // been given, pages and thumb alike.
    std::string text;
    for (int i = 100; text.size() < 1200; ++i)
        text += "line " + std::to_string(i) + (i % 5 ? "\r\n" : " and more\r\n");
    auto panel_with = [](const std::string& t) {
        boot_toolkit();
        xobject* win = make_window(0, 0, 310, 127);
        xobject* panel = xv_create(XV_PANEL);
        xv_show(win);
        xv_print(panel, t.c_str());
        return panel;
    };
    panel_with(text);
    auto all = screen_copy();
    panel_with(text.substr(text.size() - 1000));
    EXPECT_TRUE(all == screen_copy());
}

TEST(ScreenOracle, APageLongerThanTheRingStartsWithTheOldestCharacterHeld) {
    // A ring of 60 on a page of 12 lines: the page start is dropped with the
    // text, and the page and thumb follow the oldest character still held.
    boot_toolkit();
    xv_panelcap = 60;
    xobject* win = make_window(0, 0, 310, 127);
    xobject* panel = xv_create(XV_PANEL);
    xv_panelcap = 1000;
    xv_show(win);
    for (int i = 0; i < 10; ++i) {
        xv_print(panel, "a line\r\n");
        int held = xv_ringdist(panel->tail, -panel->head, 60);
        EXPECT_LE(xv_ringdist(panel->top, -panel->head, 60), held) << i;
        EXPECT_LE(xv_ringdist(panel->drawpos, -panel->head, 60), held) << i;
    }
    EXPECT_EQ(panel->top, panel->head);
}

TEST(ScreenOracle, AFieldDrawnAgainShowsOnlyItsNewText) {
    auto build = [](const char* text) {
        boot_toolkit();
        xobject* win = make_window(0, 0, 300, 100);
        xobject* field = xv_create(XV_FIELD);
        std::strcpy(field->text, "name");
        std::strcpy(field->buf, text);
        xv_show(win);
        return field;
    };
    xobject* field = build("WWWWWWWW");
    std::strcpy(field->buf, "ii");
    xv_draw(field, 0);
    auto redrawn = screen_copy();
    build("ii");
    EXPECT_TRUE(redrawn == screen_copy());
}

}  // namespace
