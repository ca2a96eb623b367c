/*
 * Runs the scope loop on an offscreen boot and checks the settings, counters and sample buffer it
 * leaves behind. With an input present the loop runs until Esc, so each key list ends with it.
 * Without a DSP the loop has to return with no key at all.
 */
#include <gtest/gtest.h>

#include <conio.h>

#include "measure/graph_window.h"
#include "measure/scope.h"
#include "measure/sweep_graph.h"
#include "drive.h"
#include "offscreen.h"
#include "port_trace.h"

namespace {

// Going through uint8_t keeps a char above 127 from sign-extending into the scan code byte.
uint16_t ch(char c) { return (uint16_t)(uint8_t)c; }
const uint16_t ESC = 0x011B;

TEST(Scope, KeysAdjustAndClampUntilEsc) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "silence"}, error)) << error;
    // Each case expects a fresh start from 50, 20 and 0, whatever the case before left. Sixteen
    // commas would take the rate from 20 to 4, so it is held at 5.
    struct {
        const char* name;
        std::vector<uint16_t> keys;
        int delay, rate, unlocked;
    } cases[] = {
        {"defaults", {}, 50, 20, 0},
        {"minus clamps at 0", std::vector<uint16_t>(6, ch('-')), 0, 20, 0},
        {"comma clamps at 5", std::vector<uint16_t>(16, ch(',')), 50, 5, 0},
        {"plus, dot, lock", {ch('+'), ch('+'), ch('.'), ch('l'), ch('x')}, 70, 21, 1},
        // Z's scan code is the comma: its second character acts as ","
        {"extended key", {0x2C00}, 50, 19, 0},
    };
    // A nonzero count going in shows that scope() itself clears it.
    multi_count = 5;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> keys = c.keys;
        keys.push_back(ESC);
        feed_keys(keys);
        scope();
        feed_keys({});
        EXPECT_EQ(scope_delay, c.delay);
        EXPECT_EQ(scope_rate, c.rate);
        EXPECT_EQ(scope_unlocked, c.unlocked);
        EXPECT_FALSE(kbhit()) << "Esc is consumed";
        EXPECT_EQ(scope_mode, 0);
        EXPECT_EQ(multi_count, 0);
        EXPECT_EQ(step_count, 450);
    }
    // Midscale input, stored as s / 2 + 128.
    for (int i = 0; i < 450; i++) ASSERT_EQ(graph_buf[i * 7], 192) << i;
}

TEST(Scope, EndsWithoutDsp) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none"}, error)) << error;
    scope();
    EXPECT_EQ(scope_mode, 0);
    EXPECT_GE(step_count, 1);
}

}  // namespace
