#include <gtest/gtest.h>
#include <vector>
#include "toolkit.h"

// Four windows that overlap in several ways: A and B cross, C touches B only
// at its corner, D lies over A alone.
struct Place { int x, y, w, h; const char* title; };
static const Place places[] = {
    {20, 20, 260, 180, "A"}, {200, 120, 260, 180, "B"}, {460, 300, 150, 120, "C"},
    {60, 60, 120, 80, "D"},
};

static std::vector<xobject*> make_all()
{
    std::vector<xobject*> w;
    for (const Place& p : places) w.push_back(make_window(p.x, p.y, p.w, p.h, p.title));
    return w;
}

// The ring from the front, as indices into places.
static std::vector<int> ring(const std::vector<xobject*>& w)
{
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
static std::vector<uint8_t> drawn_afresh(const std::vector<int>& front_to_back)
{
    boot_toolkit();
    auto w = make_all();
    for (auto it = front_to_back.rbegin(); it != front_to_back.rend(); ++it) xv_show(w[size_t(*it)]);
    return screen_copy();
}

// Every raise, cycle and close leaves the screen as if the remaining windows
// had been drawn back to front, with nothing redrawn.
TEST(WindowStackReview, EveryStepShowsTheWindowsInRingOrder)
{
    enum Op { SHOW, CYCLE, CLOSE };
    struct Step { Op op; int win; };
    const Step steps[] = {
        {SHOW, 0}, {SHOW, 1}, {SHOW, 2}, {SHOW, 3},   // D, C, B, A from the front
        {SHOW, 0},     // A from behind B and D: D does not cover A's corner
        {SHOW, 2},     // C touches only B
        {CYCLE, 0},    // C to the back
        {SHOW, 1},     // B from behind A
        {CLOSE, 0},    // A lies behind B: raised, then closed
        {CYCLE, 0}, {CYCLE, 0},
        {SHOW, 0},     // A again, over B and D
        {CLOSE, 3},
        {CLOSE, 2},
    };
    struct Seen { std::vector<int> order; std::vector<uint8_t> screen; };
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
TEST(WindowStackReview, FailedImageAllocationsAreInternalFaults)
{
    struct Case { unsigned long left; int h; const char* report; };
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
