// The int 33h mouse driver, with and without a driver installed.
#include <gtest/gtest.h>

#include "bios.h"
#include "pc/machine.h"

namespace {

// Calls the mouse driver through int 33h as a program would, and plays the host's part through
// pc::mouse. The helper puts a marker in BX, so a call that leaves the registers alone can be told
// from one that answers. The fixture installs a driver and a callback that records where the host
// is told to move its pointer; both are global state, set again before each test.
REGS int33(unsigned short ax, unsigned short cx = 0, unsigned short dx = 0) {
    REGS in{}, out{};
    in.x.ax = ax;
    in.x.bx = 0x1234;
    in.x.cx = cx;
    in.x.dx = dx;
    int86(0x33, &in, &out);
    return out;
}

int g_warp_x = -1, g_warp_y = -1;
void warp(int x, int y) {
    g_warp_x = x;
    g_warp_y = y;
}

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        pc::set_host(nullptr);
        pc::mouse::reset(true);
        pc::mouse::on_set_position(warp);
        // -1 cannot come from a clipped position, so it means that the callback has not run.
        g_warp_x = g_warp_y = -1;
    }
    void TearDown() override { pc::mouse::on_set_position(nullptr); }
};

TEST_F(Mouse, ResetReportsThreeButtonsAndHidesThePointer) {
    int33(1);
    EXPECT_TRUE(pc::mouse::pointer_shown());
    REGS r = int33(0);
    EXPECT_EQ(r.x.ax, 0xFFFF);
    EXPECT_EQ(r.x.bx, 3);
    EXPECT_FALSE(pc::mouse::pointer_shown());
    r = int33(3);
    // A reset also centres the pointer on the 640 x 480 screen.
    EXPECT_EQ(r.x.cx, 320);
    EXPECT_EQ(r.x.dx, 240);
}

// Hides add up but extra shows do not. Counting from -1 after a reset, with the pointer shown at
// 0, "hhss" goes -2, -3, -2, -1 and stays hidden, and one more show reaches 0. In "ssh" the second
// show stays at 0, so a single hide is enough.
TEST_F(Mouse, ShowAndHideCountLikeTheDriver) {
    struct Case {
        const char* calls;
        bool shown;
    };
    const Case cases[] = {
        {"", false},   {"s", true},   {"ss", true},    {"ssh", false},
        {"hs", false}, {"hss", true}, {"hhss", false}, {"hhsss", true},
    };
    for (const Case& c : cases) {
        int33(0);
        for (const char* p = c.calls; *p; ++p) int33(*p == 's' ? 1 : 2);
        EXPECT_EQ(pc::mouse::pointer_shown(), c.shown) << "calls " << c.calls;
    }
}

TEST_F(Mouse, ReadGivesHostPositionAndButtons) {
    pc::mouse::set_position(17, 400);
    pc::mouse::set_buttons(1 | 4);
    uint64_t t0 = pc::clock::now();
    REGS r = int33(3);
    EXPECT_EQ(pc::clock::now() - t0, 10u) << "each call is a poll";
    EXPECT_EQ(r.x.bx, 5);
    EXPECT_EQ(r.x.cx, 17);
    EXPECT_EQ(r.x.dx, 400);
}

TEST_F(Mouse, SetPositionIsClippedAndTellsTheHost) {
    struct Case {
        int x, y, want_x, want_y;
    };
    const Case cases[] = {
        {100, 200, 100, 200}, {639, 479, 639, 479}, {640, 480, 639, 479}, {5000, 10, 639, 10}, {-3, -1, 0, 0},
    };
    for (const Case& c : cases) {
        // The cast turns -3 into 0xFFFD. The expected result of 0, not 639, means that the driver
        // reads the register as a signed number.
        int33(4, static_cast<unsigned short>(c.x), static_cast<unsigned short>(c.y));
        REGS r = int33(3);
        EXPECT_EQ(r.x.cx, c.want_x) << c.x;
        EXPECT_EQ(r.x.dx, c.want_y) << c.y;
        EXPECT_EQ(g_warp_x, c.want_x);
        EXPECT_EQ(g_warp_y, c.want_y);
    }
}

TEST_F(Mouse, WithoutADriverNothingAnswers) {
    pc::mouse::reset(false);
    pc::mouse::set_position(50, 60);
    pc::mouse::set_buttons(1);
    REGS r = int33(0);
    EXPECT_EQ(r.x.ax, 0);
    EXPECT_EQ(r.x.bx, 0);
    EXPECT_FALSE(pc::mouse::driver_present());
    int33(1);
    EXPECT_FALSE(pc::mouse::pointer_shown());
    r = int33(3, 7, 8);
    EXPECT_EQ(r.x.ax, 3);
    EXPECT_EQ(r.x.bx, 0x1234) << "registers come back as given";
    EXPECT_EQ(r.x.cx, 7);
    EXPECT_EQ(r.x.dx, 8);
    int33(4, 10, 10);
    // The set-position call does not reach the host either: the callback's value is still the one
    // from SetUp.
    EXPECT_EQ(g_warp_x, -1);
}

}  // namespace
