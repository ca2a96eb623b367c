// The offscreen host of tools and in-process tests.
#include <gtest/gtest.h>

#include "conio.h"
#include "dos.h"
#include "pc/boot.h"
#include "pc/machine.h"

namespace {

// Boots the machine headless and without a script inside the test process, then checks that
// polling may go on while time passes and that waiting for input that cannot come ends the process
// with status 4.
void boot_offscreen() {
    pc::Settings s;
    s.headless = true;
    std::string error;
    ASSERT_TRUE(pc::boot_machine(s, error)) << error;
}

TEST(Offscreen, StrayPollsGoOnAndKeysFromTheTestArrive) {
    boot_offscreen();
    // The delay moves time on between polls, unlike the bare kbhit loop in the next test.
    for (int i = 0; i < 1000; ++i) {
        kbhit();
        kbhit();
        delay(1);
    }
    pc::keyboard::push(0x1E61);
    EXPECT_EQ(getch(), 'a');
}

TEST(Offscreen, WaitingForInputThatCannotComeEndsTheRun) {
    // EXPECT_EXIT runs the block in a child process, so the exit does not end the tests.
    EXPECT_EXIT(
        {
            boot_offscreen();
            getch();
        },
        ::testing::ExitedWithCode(4), "velatone: input script ended");
    EXPECT_EXIT(
        {
            boot_offscreen();
            for (;;) kbhit();
        },
        ::testing::ExitedWithCode(4), "input script ended");
}

}  // namespace
