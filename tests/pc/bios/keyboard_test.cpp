// The BIOS keyboard buffer, int 16h, kbhit/getch and the Ctrl-Break hook.
#include <gtest/gtest.h>

#include "bios.h"
#include "conio.h"
#include "dos.h"
#include "pc/machine.h"

namespace {

// Counts how often the program is seen waiting; may type a key when it is.
class WaitCounter final : public pc::Host {
public:
    int waits = 0;
    uint16_t key_on_wait = 0;
    void on_deadline(uint64_t) override {}
    void wait_input() override {
        ++waits;
        if (key_on_wait) pc::keyboard::push(key_on_wait);
    }
    void shutdown() override {}
    bool real_time() const override { return false; }
};

class Keyboard : public ::testing::Test {
protected:
    WaitCounter* host = nullptr;
    void SetUp() override {
        auto h = std::make_unique<WaitCounter>();
        host = h.get();
        pc::set_host(std::move(h));
        pc::keyboard::reset();
    }
    void TearDown() override { pc::set_host(nullptr); }
};

REGS int16(unsigned char ah) {
    REGS in{}, out{};
    in.h.ah = ah;
    int86(0x16, &in, &out);
    return out;
}

TEST_F(Keyboard, FullBufferDropsKeysAndKeepsOrder) {
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc::keyboard::push(uint16_t(0x1E00 | ('a' + i))));
    EXPECT_FALSE(pc::keyboard::push(0x1C0D));  // the 16th is lost
    for (int i = 0; i < 15; ++i) EXPECT_EQ(getch(), 'a' + i);
    EXPECT_TRUE(pc::keyboard::empty());
    // The ring wraps: room again for fifteen.
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc::keyboard::push(0x3920));
    EXPECT_FALSE(pc::keyboard::push(0x3920));
}

TEST_F(Keyboard, ExtendedKeyReadsAsZeroThenScanCode) {
    pc::keyboard::push(0x3B00);  // F1
    pc::keyboard::push(0x2D00);  // Alt-X
    pc::keyboard::push(0x1C0D);  // Enter
    EXPECT_EQ(getch(), 0);
    EXPECT_NE(kbhit(), 0) << "the scan code is still to be read";
    EXPECT_EQ(getch(), 0x3B);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 0x2D);
    EXPECT_EQ(getch(), 13);
    EXPECT_EQ(kbhit(), 0);
}

TEST_F(Keyboard, Int16TestLeavesTheKeyAndReadRemovesIt) {
    REGS r = int16(1);
    EXPECT_TRUE(r.x.flags & FLAG_ZERO);
    EXPECT_EQ(bioskey(1), 0);
    pc::keyboard::push(0x4800);  // Up
    pc::keyboard::push(0x011B);  // Esc
    for (int i = 0; i < 2; ++i) {
        r = int16(1);
        EXPECT_FALSE(r.x.flags & FLAG_ZERO);
        EXPECT_EQ(r.x.ax, 0x4800);
        EXPECT_EQ(r.h.ah, 0x48);
    }
    EXPECT_EQ(int16(0).x.ax, 0x4800);
    EXPECT_EQ(bioskey(1), 0x011B);
    EXPECT_EQ(bioskey(0), 0x011B);
    EXPECT_TRUE(int16(1).x.flags & FLAG_ZERO);
}

TEST_F(Keyboard, ShiftFlags) {
    pc::keyboard::set_shift(KB_SCROLL | KB_CAPS);
    EXPECT_EQ(int16(2).h.al, 0x50);
    EXPECT_EQ(bioskey(2), 0x50);
    pc::keyboard::set_shift(KB_NUM | KB_ALT | KB_CTRL | KB_LSHIFT);
    EXPECT_EQ(bioskey(2), 0x20 | 0x08 | 0x04 | 0x02);
}

TEST_F(Keyboard, IdlePollsInARowMeanTheProgramWaits) {
    // One look at the input may take several polls; eight in a row with
    // nothing else between them is a loop that only waits.
    constexpr int WAITING_POLLS = 8;
    uint64_t t0 = pc::clock::now();
    kbhit();
    EXPECT_EQ(pc::clock::now() - t0, 10u) << "a poll costs 10 us";
    for (int i = 1; i < WAITING_POLLS - 1; ++i) kbhit();
    EXPECT_EQ(host->waits, 0);
    kbhit();
    EXPECT_EQ(host->waits, 1);
    // Anything else between polls: the program is busy, not waiting.
    for (int i = 0; i < 3 * WAITING_POLLS; ++i) {
        kbhit();
        delay(1);
    }
    EXPECT_EQ(host->waits, 1);
    for (int i = 0; i < 3 * WAITING_POLLS; ++i) {
        bioskey(2);
        pc::clock::port_access();
    }
    EXPECT_EQ(host->waits, 1);
    // Showing and hiding the driver's pointer is work, not a poll.
    pc::mouse::reset(true);
    REGS r{};
    for (int i = 0; i < 3 * WAITING_POLLS; ++i) {
        r.x.ax = (i % 2) ? 2 : 1;
        int86(0x33, &r, &r);
        kbhit();
    }
    EXPECT_EQ(host->waits, 1);
    // Input the program has not looked at yet: a key, a lock change, a
    // mouse move with a driver. Each counts until it is read.
    pc::keyboard::push(0x1E61);
    for (int i = 0; i < 2 * WAITING_POLLS; ++i) bioskey(1);
    bioskey(0);
    pc::keyboard::set_shift(KB_CAPS);
    for (int i = 0; i < 2 * WAITING_POLLS; ++i) kbhit();
    bioskey(2);
    pc::mouse::set_position(1, 2);
    for (int i = 0; i < 2 * WAITING_POLLS; ++i) kbhit();
    EXPECT_EQ(host->waits, 1);
    r.x.ax = 3;
    int86(0x33, &r, &r);  // reads the move: from here on idle polls wait
    for (int i = 0; i < WAITING_POLLS - 1; ++i) kbhit();
    EXPECT_EQ(host->waits, 1);
    kbhit();
    EXPECT_EQ(host->waits, 2);
}

TEST_F(Keyboard, GetchWithNoKeyWaitsForTheHost) {
    host->key_on_wait = 0x1E61;
    EXPECT_EQ(getch(), 'a');
    EXPECT_GE(host->waits, 1);
    // With a key there, getch just reads it.
    pc::keyboard::push(0x3062);
    uint64_t t0 = pc::clock::now();
    int waits = host->waits;
    EXPECT_EQ(getch(), 'b');
    EXPECT_EQ(pc::clock::now(), t0);
    EXPECT_EQ(host->waits, waits);
}

TEST_F(Keyboard, GetchEndsTheRunWhenNoInputCanCome) {
    pc::set_host(nullptr);
    EXPECT_EXIT(getch(), ::testing::ExitedWithCode(4), "velatone: input script ended");
}

int g_breaks = 0;
int go_on() {
    ++g_breaks;
    return 1;
}
int stop() { return 0; }

TEST_F(Keyboard, CtrlBreakHandlerDecides) {
    g_breaks = 0;
    setcbrk(1);
    ctrlbrk(go_on);
    pc::keyboard::ctrl_break();
    pc::keyboard::ctrl_break();
    EXPECT_EQ(g_breaks, 2);
    EXPECT_EXIT(
        {
            ctrlbrk(stop);
            pc::keyboard::ctrl_break();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            pc::keyboard::reset();
            pc::keyboard::ctrl_break();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
