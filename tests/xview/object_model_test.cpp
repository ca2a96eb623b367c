/*
 * Checks how xv_create links and fills in the toolkit's records, and which faults end the program.
 * Creation works through shared state: a new window becomes the current one and later objects
 * attach to it, so the order of the calls decides which window owns what. Each case boots the
 * toolkit first to begin without a window.
 */
#include <gtest/gtest.h>
#include "toolkit.h"

TEST(ObjectModel, ChildrenJoinTheLastWindowNewestFirst) {
    boot_toolkit();
    xobject* a = xv_create(XV_WINDOW);
    EXPECT_EQ(a->parent, a);
    EXPECT_EQ(a->next, nullptr);
    xobject* p = xv_create(XV_BUTTON);
    xobject* q = xv_create(XV_LABEL);
    xobject* r = xv_create(XV_CANVAS);
    xobject* b = xv_create(XV_WINDOW);
    xobject* s = xv_create(XV_FIELD);
    xobject* menu = xv_create(XV_MENU);

    // The list runs from the window to its newest child and on to the older ones: a, r, q, p.
    EXPECT_EQ(a->next, r);
    EXPECT_EQ(r->next, q);
    EXPECT_EQ(q->next, p);
    EXPECT_EQ(p->next, nullptr);
    for (xobject* c : {p, q, r}) EXPECT_EQ(c->parent, a);
    EXPECT_EQ(b->next, s);
    EXPECT_EQ(s->parent, b);
    EXPECT_EQ(s->next, nullptr);
    // A menu gets the current window as parent but stays out of its child list, which still ends
    // at s.
    EXPECT_EQ(menu->parent, b);
    EXPECT_EQ(menu->next, nullptr);
    EXPECT_EQ(xv_curwin, b);
    EXPECT_EQ(xv_last, menu);
}

TEST(ObjectModel, Defaults) {
    boot_toolkit();
    xobject* w = xv_create(XV_WINDOW);
    EXPECT_EQ(w->w, 99);
    EXPECT_EQ(w->h, 99);
    EXPECT_EQ(w->minw, 99);
    EXPECT_EQ(w->minh, 99);
    EXPECT_EQ(w->closable, 1);
    EXPECT_EQ(w->open, 0);
    EXPECT_EQ(w->fg, 0);
    EXPECT_EQ(w->bg, 15);
    EXPECT_EQ(w->action, xv_nop);
    xobject* f = xv_create(XV_FIELD);
    EXPECT_EQ(f->len, 20);
    EXPECT_EQ(f->imin, -32767);
    EXPECT_EQ(f->imax, 32767);
    EXPECT_EQ(f->w, 99);
    EXPECT_EQ(f->h, 12);
    xobject* p = xv_create(XV_PANEL);
    EXPECT_EQ(p->cap, 1000);
    EXPECT_NE(p->ring, nullptr);
    EXPECT_EQ(p->fillw, 1);
    EXPECT_EQ(p->fillh, 1);
}

TEST(ObjectModel, TwentyFirstItemIsDropped) {
    boot_toolkit();
    xv_create(XV_WINDOW);
    xobject* c = xv_create(XV_CHOICE);
    static const char* names[21] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                                    "l", "m", "n", "o", "p", "q", "r", "s", "t", "u"};
    for (const char* n : names) xv_additem(n);
    EXPECT_EQ(c->count, 20);
    // This compares addresses, not letters: the record holds the caller's own pointers.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(c->items[i], names[i]);
}

TEST(ObjectModel, InternalFaultsEndTheProgramWithStatus3) {
    // EXPECT_EXIT runs its block in a child process, so neither the exit nor a tiny heap reaches
    // the other tests.
    EXPECT_EXIT(
        {
            boot_toolkit();
            xv_create(XV_BUTTON);
        },
        ::testing::ExitedWithCode(3),
        "Assertion failed: xv_curwin!=NULL, file XVIEW, line [0-9]+\nAbnormal program termination");
    EXPECT_EXIT(
        {
            no_leak_report();
            boot_toolkit(4000);
            for (;;) xv_create(XV_WINDOW);
        },
        ::testing::ExitedWithCode(3),
        "Assertion failed: obj!=NULL, file XVIEW, line 419\nAbnormal program termination");
    // A heap of 4000 has room for both records but not for a ring of 30000, so it is the ring's
    // own check that fails.
    EXPECT_EXIT(
        {
            boot_toolkit(4000);
            xv_create(XV_WINDOW);
            xv_panelcap = 30000;
            xv_create(XV_PANEL);
        },
        ::testing::ExitedWithCode(3), "Assertion failed: panel->ring!=NULL, file XVIEW");
}
