// The event loop driven by a short headless script: what each event reaches.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <graphics.h>
#include "pc/boot.h"
#include "pc/machine.h"
#include "toolkit.h"
#include "xview/xview_private.h"

static std::vector<std::string> seen;

static void boot_with_script(const std::string& text) {
    boot_scripted(text);
    seen.clear();
}

static std::string name(xobject* o) { return o ? std::string(o->text) : std::string("-"); }

static void log_action(xobject* o) { seen.push_back("action " + name(o)); }
static void log_event(xobject* o) {
    // Moves are many and tell nothing here.
    if (xv_event != XV_MOVE && xv_event != XV_DRAG)
        seen.push_back("event " + name(o) + " " + std::to_string(xv_event));
}

// 'q' ends the run: every shown window closes.
static void handler() {
    if (xv_event < XV_MOVE || xv_event >= XV_EXTKEY)
        seen.push_back("key " + std::to_string(xv_event) + " hit " + name(xv_hit));
    if (xv_event == 'q')
        while (xv_top) xv_close(xv_top);
}

static void quit_on_q() {
    if (xv_event == 'q')
        while (xv_top) xv_close(xv_top);
}

// A child of the window created last that logs every event it receives.
static xobject* logged_child(int type, const char* text, int x, int y) {
    xobject* o = xv_create(type);
    std::strcpy(o->text, text);
    o->x = int16_t(x);
    o->y = int16_t(y);
    o->on_event = log_event;
    return o;
}

// A left-button drag from (px, py) to (tx, ty), then q.
static std::string drag_script(int px, int py, int tx, int ty) {
    char script[200];
    std::snprintf(script, sizeof script,
                  "wait 50\nmove %d %d\nwait 20\ndown left\nwait 20\nmove %d %d\nwait 20\n"
                  "up left\nwait 20\nkey q\nwait 50\n",
                  px, py, tx, ty);
    return script;
}

TEST(EventLoop, EachEventReachesTheObjectUnderThePointer) {
    // Main (0, 0) 400 x 200: client origin (5, 22).
    boot_with_script(
        "wait 50\nmove 20 30\nwait 20\nkey k\nwait 20\n"                     // over the label
        "down left\nwait 20\nup left\nwait 20\n"                             // label: action, then release
        "move 20 60\nwait 20\ndown right\nwait 20\nup right\nwait 20\n"      // button, no popup
        "down left\nwait 20\nmove 300 150\nwait 20\nup left\nwait 20\n"      // dragged off
        "move 300 150\nwait 20\nkey j\nwait 20\n"                            // over the canvas
        "move 200 195\nwait 20\ndown middle\nwait 20\nup middle\nwait 20\n"  // not closable
        "key q\nwait 50\n");
    xobject* win = make_window(0, 0, 400, 200, "Main");
    win->closable = 0;
    win->on_event = log_event;
    logged_child(XV_CANVAS, "canvas", 200, 100)->action = xv_nop;
    logged_child(XV_BUTTON, "Go", 10, 35)->action = log_action;
    logged_child(XV_LABEL, "Label", 10, 5)->action = log_action;
    xv_keyhandler = handler;
    xv_run(win);

    const std::vector<std::string> expected = {
        "key 107 hit Label",  // the handler sees the dispatch before: the move
        "event Label 107",   "action Label", "event Label 1001", "event Label 1010",
        "event Go 1002",  // no popup: only on_event
        "event Go 1020",
        "action Go",       // released off the button, still its action
        "event Go 1001",   // the release went to the button's wait
        "key 106 hit Go",  // no move since: still the press's dispatch
        "event canvas 106",
        "event Main 1040",  // closable 0: the middle press did nothing at all
        "key 113 hit -",    // on the frame no child is hit
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(xv_quit, 1);
}

TEST(EventLoop, LeftDragNearTheCornerResizesElseMoves) {
    // The window (100, 100) 200 x 150 has its corner at (300, 250).
    struct Case {
        int px, py, tx, ty, x, y, w, h;
    };
    const Case cases[] = {
        {291, 241, 321, 261, 100, 100, 230, 170},  // 9 pixels off: resize
        {291, 250, 301, 260, 100, 100, 210, 160},
        {290, 241, 320, 261, 130, 120, 200, 150},  // 10 pixels left: move
        {291, 240, 321, 260, 130, 120, 200, 150},  // 10 pixels above: move
        {295, 245, 150, 150, 100, 100, 99, 99},    // below the minimum
        {150, 105, 700, 105, 439, 100, 200, 150},  // moved past the edge
    };
    for (const Case& c : cases) {
        boot_with_script(drag_script(c.px, c.py, c.tx, c.ty));
        xobject* win = make_window(100, 100, 200, 150, "W");
        xv_keyhandler = quit_on_q;
        xv_run(win);
        EXPECT_EQ(win->x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(win->y, c.y) << c.px << "," << c.py;
        EXPECT_EQ(win->w, c.w) << c.px << "," << c.py;
        EXPECT_EQ(win->h, c.h) << c.px << "," << c.py;
    }
}

static void log_sel(xobject* o) { seen.push_back(std::to_string(o->sel)); }

TEST(EventLoop, ALeftPressOnAChoiceSelectsTheItemUnderThePointer) {
    // Choice "pick" at client (10, 80): label 36 wide, then "one" and "two"
    // 29 each and "three" 45. The pointer's screen x is 15 + its x in the choice.
    const int at[] = {36, 37, 65, 66, 94, 95, 139, 20};
    std::string script = "wait 50\n";
    for (int x : at) script += "click left " + std::to_string(15 + x) + " 105\nwait 20\n";
    script += "key q\nwait 50\n";
    for (int exclusive : {1, 0}) {
        boot_with_script(script);
        xobject* win = make_window(0, 0, 400, 200, "Main");
        xobject* c = xv_create(XV_CHOICE);
        std::strcpy(c->text, "pick");
        c->x = 10;
        c->y = 80;
        xv_additem("one");
        xv_additem("two");
        xv_additem("three");
        c->exclusive = int16_t(exclusive);
        c->action = log_sel;
        xv_keyhandler = quit_on_q;
        xv_run(win);
        const std::vector<std::string> one_of = {"0", "1", "1", "2", "2", "3", "3", "3"};
        // As a set each press inverts its item's bit; the label changes nothing.
        const std::vector<std::string> set = {"0", "1", "0", "2", "0", "4", "0", "0"};
        EXPECT_EQ(seen, exclusive ? one_of : set);
    }
}

TEST(EventLoop, MovesAndResizesNeedTheirMemory) {
    // Front window B (250, 150) 200 x 150 overlaps A and holds its save area;
    // then almost no memory is left.
    struct Case {
        int px, py, tx, ty, x, y, w, h;
    };
    const Case cases[] = {
        {445, 295, 495, 345, 250, 150, 200, 150},  // larger: no room, unchanged
        {445, 295, 415, 275, 250, 150, 170, 130},  // smaller: fits where it was
        {300, 155, 310, 165, 250, 150, 200, 150},  // a move needs a copy of it
    };
    for (const Case& c : cases) {
        boot_with_script(drag_script(c.px, c.py, c.tx, c.ty));
        xobject* a = make_window(0, 0, 300, 200, "A");
        xobject* b = make_window(250, 150, 200, 150, "B");
        xv_show(a);
        xv_show(b);
        ASSERT_NE(b->saved, nullptr);
        leave_free(1000);
        xv_keyhandler = quit_on_q;
        xv_run(b);
        EXPECT_EQ(b->x, c.x) << c.px << "," << c.py;
        EXPECT_EQ(b->y, c.y) << c.px << "," << c.py;
        EXPECT_EQ(b->w, c.w) << c.px << "," << c.py;
        EXPECT_EQ(b->h, c.h) << c.px << "," << c.py;
    }
}
