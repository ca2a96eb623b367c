#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include <dos.h>
#include <graphics.h>
#include "toolkit.h"

TEST(WindowStack, BandsOfSixtyRows) {
    boot_toolkit();
    struct Case {
        int h, nb, lastrows;
    };
    for (Case c : {Case{99, 1, 40}, Case{59, 0, 60}, Case{60, 1, 1}, Case{119, 1, 60}}) {
        ximage* img = nullptr;
        xv_imagealloc(&img, 20, c.h);
        EXPECT_EQ(img->nb, c.nb) << c.h;
        EXPECT_EQ(img->bsize, imagesize(0, 0, 20, 59)) << c.h;
        EXPECT_EQ(img->lsize, imagesize(0, 0, 20, c.lastrows - 1)) << c.h;
        xv_imagefree(img);
    }
    // header cost(6 + 8) = 32; a 21 x 60 band is 4 + 2 + 4 * 3 * 60 = 726 -> 736;
    // the last 40 rows are 486 -> 496.
    EXPECT_EQ(xv_imagebytes(0, 0, 20, 99), 32u + 736u + 496u);
}

TEST(WindowStack, ImagesRoundTripTheScreen) {
    boot_toolkit();
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 50; ++x) putpixel(x + 7, y + 3, (x * 7 + y * 3) % 16);
    auto before = screen_copy();
    ximage* img = nullptr;
    xv_imagealloc(&img, 49, 129);
    xv_imageget(7, 3, 56, 132, img);
    ximage* copy = nullptr;
    xv_imagealloc(&copy, 49, 129);
    xv_imagecopy(img, copy);
    setfillstyle(SOLID_FILL, 0);
    bar(7, 3, 56, 132);
    EXPECT_FALSE(screen_copy() == before);
    xv_imageput(7, 3, copy, COPY_PUT);
    EXPECT_TRUE(screen_copy() == before);
    xv_imagefree(img);
    xv_imagefree(copy);
}

TEST(WindowStack, OnlyWindowsOverOthersKeepAnImage) {
    boot_toolkit();
    auto desk = screen_copy();
    xobject* a = make_window(10, 10, 200, 150, "A");
    xobject* touch = make_window(210, 10, 100, 100, "T");  // shares column 210
    xobject* beside = make_window(400, 10, 100, 100, "B");
    xv_show(a);
    EXPECT_EQ(a->saved, nullptr);
    xv_show(touch);
    EXPECT_NE(touch->saved, nullptr);
    xv_show(beside);
    EXPECT_EQ(beside->saved, nullptr);

    xv_close(beside);
    xv_close(touch);
    EXPECT_EQ(xv_quit, 0);
    EXPECT_EQ(xv_top, a);
    xv_close(a);
    EXPECT_EQ(xv_quit, 1);
    EXPECT_EQ(xv_top, nullptr);
    EXPECT_TRUE(screen_copy() == desk);
}

static int closed_count;
static void on_close(xobject* w) { closed_count += w->open == 0; }

TEST(WindowStack, CloseRestoresWhatWasUnderAndCallsTheAction) {
    boot_toolkit();
    xobject* a = make_window(10, 10, 300, 200, "A");
    xobject* b = make_window(100, 100, 300, 200, "B");
    b->action = on_close;
    xv_show(a);
    auto only_a = screen_copy();
    xv_show(b);
    closed_count = 0;
    xv_close(b);
    EXPECT_EQ(closed_count, 1);
    EXPECT_EQ(b->saved, nullptr);
    EXPECT_TRUE(screen_copy() == only_a);
    EXPECT_EQ(a->wnext, a);
    EXPECT_EQ(a->wprev, a);
}

// The screen of windows shown back to front on a fresh machine.
static std::vector<uint8_t> shown_in_order(std::initializer_list<int> order) {
    boot_toolkit();
    xobject* w[3] = {make_window(20, 20, 300, 200, "P"), make_window(120, 90, 300, 200, "Q"),
                     make_window(60, 160, 300, 200, "R")};
    for (int i : order) xv_show(w[i]);
    return screen_copy();
}

TEST(WindowStack, RaiseLiftsOnlyWhatCoversAndPutsBackInTheNewOrder) {
    auto expected = shown_in_order({1, 0});  // Q then P: P in front
    boot_toolkit();
    xobject* p = make_window(20, 20, 300, 200, "P");
    xobject* q = make_window(120, 90, 300, 200, "Q");
    make_window(60, 160, 300, 200, "R");
    xv_show(p);
    xv_show(q);
    xv_show(p);  // raise P from behind Q
    EXPECT_EQ(xv_top, p);
    EXPECT_EQ(p->wnext, q);
    EXPECT_EQ(q->wnext, p);
    EXPECT_EQ(q->saved, nullptr);  // Q is back-most now, over the desktop only
    EXPECT_NE(p->saved, nullptr);
    EXPECT_TRUE(screen_copy() == expected);
}

TEST(WindowStack, CycleSendsTheFrontWindowToTheBack) {
    auto expected = shown_in_order({0, 2, 1});  // front to back: Q, R, P
    boot_toolkit();
    xobject* p = make_window(20, 20, 300, 200, "P");
    xobject* q = make_window(120, 90, 300, 200, "Q");
    xobject* r = make_window(60, 160, 300, 200, "R");
    xv_show(r);
    xv_show(q);
    xv_show(p);
    xv_cycle();
    EXPECT_EQ(xv_top, q);
    EXPECT_EQ(q->wnext, r);
    EXPECT_EQ(r->wnext, p);
    EXPECT_EQ(p->wnext, q);
    EXPECT_EQ(p->wprev, r);
    EXPECT_EQ(p->saved, nullptr);
    EXPECT_TRUE(screen_copy() == expected);
}

TEST(WindowStack, RefusalsForLackOfMemoryChangeNothing) {
    boot_toolkit(2000000);
    xobject* a = make_window(20, 20, 400, 300, "A");
    xobject* b = make_window(100, 100, 400, 300, "B");
    xobject* c = make_window(300, 10, 300, 300, "C");
    xv_show(a);
    xv_show(b);
    leave_free(2000);
    auto before = screen_copy();

    xv_show(c);  // would cover B: needs an image
    EXPECT_EQ(xv_ok, 0);
    EXPECT_EQ(c->open, 0);
    xv_show(a);  // raise
    EXPECT_EQ(xv_ok, 0);
    EXPECT_EQ(xv_top, b);
    xv_cycle();
    EXPECT_EQ(xv_ok, 0);
    EXPECT_EQ(xv_top, b);
    xv_close(a);  // behind B: must be raised first
    EXPECT_EQ(a->open, 1);
    EXPECT_EQ(xv_top, b);
    EXPECT_EQ(b->wnext, a);
    EXPECT_TRUE(screen_copy() == before);
}

TEST(WindowStack, CorruptHeapIsAnInternalFault) {
    EXPECT_EXIT(
        {
            boot_toolkit();
            char* p = static_cast<char*>(farmalloc(16));
            std::memset(p, 0, 18);  // into the guard after the block
            xv_largestfree();
        },
        ::testing::ExitedWithCode(3),
        "Assertion failed: heapcheck\\(\\)!=_HEAPCORRUPT, file XVIEW, line 74\nAbnormal program termination");
}

// Four windows that overlap in several ways: A and B cross, C touches B only
// at its corner, D lies over A alone.
struct Place {
    int x, y, w, h;
    const char* title;
};
static const Place places[] = {
    {20, 20, 260, 180, "A"},
    {200, 120, 260, 180, "B"},
    {460, 300, 150, 120, "C"},
    {60, 60, 120, 80, "D"},
};

static std::vector<xobject*> make_all() {
    std::vector<xobject*> w;
    for (const Place& p : places) w.push_back(make_window(p.x, p.y, p.w, p.h, p.title));
    return w;
}

// The ring from the front, as indices into places.
static std::vector<int> ring(const std::vector<xobject*>& w) {
    std::vector<int> order;
    if (xv_top == nullptr) return order;
    xobject* cur = xv_top;
    do {
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i] == cur) order.push_back(int(i));
        cur = cur->wnext;
    } while (cur != xv_top && order.size() <= w.size());
    return order;
}

// What the screen must show: the windows drawn afresh from the back.
static std::vector<uint8_t> drawn_afresh(const std::vector<int>& front_to_back) {
    boot_toolkit();
    auto w = make_all();
    for (auto it = front_to_back.rbegin(); it != front_to_back.rend(); ++it) xv_show(w[size_t(*it)]);
    return screen_copy();
}

// Every raise, cycle and close leaves the screen as if the remaining windows
// had been drawn back to front, with nothing redrawn.
TEST(WindowStack, EveryStepShowsTheWindowsInRingOrder) {
    enum Op { SHOW, CYCLE, CLOSE };
    struct Step {
        Op op;
        int win;
    };
    const Step steps[] = {
        {SHOW, 0},  {SHOW, 1},  {SHOW, 2}, {SHOW, 3},  // D, C, B, A from the front
        {SHOW, 0},                                     // A from behind B and D: D does not cover A's corner
        {SHOW, 2},                                     // C touches only B
        {CYCLE, 0},                                    // C to the back
        {SHOW, 1},                                     // B from behind A
        {CLOSE, 0},                                    // A lies behind B: raised, then closed
        {CYCLE, 0}, {CYCLE, 0}, {SHOW, 0},             // A again, over B and D
        {CLOSE, 3}, {CLOSE, 2},
    };
    struct Seen {
        std::vector<int> order;
        std::vector<uint8_t> screen;
    };
    std::vector<Seen> seen;
    boot_toolkit();
    auto w = make_all();
    for (const Step& s : steps) {
        if (s.op == SHOW) xv_show(w[size_t(s.win)]);
        if (s.op == CYCLE) xv_cycle();
        if (s.op == CLOSE) xv_close(w[size_t(s.win)]);
        ASSERT_EQ(xv_ok, 1);
        seen.push_back({ring(w), screen_copy()});
        // A window keeps an image exactly while it covers one behind it.
        for (size_t i = 0; i < w.size(); ++i)
            if (w[i]->open) {
                bool covers = xv_needsave(w[i], w[i]->x, w[i]->y, w[i]->w, w[i]->h);
                EXPECT_EQ(w[i]->saved != nullptr, covers) << "step " << seen.size() << " window " << i;
            }
    }
    EXPECT_EQ(seen.back().order, (std::vector<int>{0, 1}));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_TRUE(drawn_afresh(seen[i].order) == seen[i].screen) << "step " << i + 1;
}

// An image that cannot be allocated after its memory test passed is an
// internal fault, named by the block that failed.
TEST(WindowStack, FailedImageAllocationsAreInternalFaults) {
    struct Case {
        unsigned long left;
        int h;
        const char* report;
    };
    const Case cases[] = {
        {10, 10, "\\*p!=NULL, file XVIEW, line 109"},
        {100, 70, "\\(\\*p\\)->v\\[i\\]!=NULL, file XVIEW, line 114"},
        {100, 10, "\\(\\*p\\)->v\\[nb\\]!=NULL, file XVIEW, line 118"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(
            {
                no_leak_report();
                boot_toolkit();
                leave_free(c.left);
                ximage* img = nullptr;
                xv_imagealloc(&img, 20, c.h);
            },
            ::testing::ExitedWithCode(3), std::string("Assertion failed: ") + c.report + "\n")
            << c.h;
}
