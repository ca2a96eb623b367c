// The output queue between the machine and the device's callback: a
// tone cut off is a gap and silence is not, sound after silence starts
// a reserve ahead, a device that stops taking leaves no delay behind; and
// the pace servo holds the ratio at 1 through a server's bursts while it
// follows a device whose clock runs off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pc/host/sdl/out_queue.h"

namespace {

using pc::sdl::OutQueue;
using pc::sdl::PaceServo;

TEST(OutQueue, ATuneCutOffIsAGapAndSilenceIsNot) {
    OutQueue q(48000, 512);
    const size_t reserve = q.reserve();
    EXPECT_EQ(reserve, 512u + 960u);
    std::vector<float> tone(1000, 0.25f), out(4096);
    EXPECT_TRUE(q.push(tone.data(), tone.size())) << "sound after silence starts a reserve ahead";
    EXPECT_EQ(q.level(), reserve + tone.size());
    q.pull(out.data(), reserve);
    EXPECT_EQ(out[0], 0.0f);
    q.pull(out.data(), tone.size());
    EXPECT_EQ(out[999], 0.25f);
    EXPECT_EQ(q.gaps(), 0u);
    q.pull(out.data(), 512);  // nothing left while the tone sounded
    EXPECT_EQ(q.gaps(), 1u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(q.consumed(), reserve + tone.size() + 512);

    // The tone again: primed; then it ends in silence, and the device
    // running dry after that is no gap.
    EXPECT_TRUE(q.push(tone.data(), tone.size()));
    std::vector<float> quiet(2000, 0.0f);
    EXPECT_FALSE(q.push(quiet.data(), quiet.size()));
    q.pull(out.data(), 4096);
    q.pull(out.data(), 4096);
    EXPECT_EQ(q.gaps(), 1u);
    // Silence, 2 ms a service, is held to the reserve and a buffer: a
    // tone that starts is soon heard.
    for (int i = 0; i < 400; ++i) q.push(quiet.data(), 96);
    EXPECT_LE(q.level(), reserve + 512);
}

TEST(OutQueue, ADeviceThatStopsTakingLeavesNoDelayBehind) {
    OutQueue q(48000, 512);
    std::vector<float> tone(96, 0.25f);  // 2 ms of sound a service
    std::vector<float> out(512);
    q.push(tone.data(), tone.size());
    // 200 ms in which the device takes nothing.
    for (int i = 0; i < 100; ++i) q.push(tone.data(), tone.size());
    // Each time the queue starts over, what it held goes: a hole.
    EXPECT_EQ(q.gaps(), 2u);
    EXPECT_LT(q.level(), q.reserve() + 4 * 512 + 2400 + 96);
    const size_t level = q.level();
    q.pull(out.data(), out.size());
    EXPECT_EQ(q.level(), level - 512);
}

// The level a device that takes 512 frames at a time (every 10.7 ms)
// leaves in a queue served every 2 ms, as the servo samples it, with the
// device's clock ppm off the machine's, over seconds: the ratios fed.
std::vector<double> serve(double ppm, double seconds, double* worst_level = nullptr) {
    PaceServo servo(48000);
    std::vector<double> ratios;
    double lowest = 1e9, highest = -1e9;
    double level = 1400, made = 0, taken = 0, next_take = 0;
    for (uint64_t t = 0; t < uint64_t(seconds * 1e6); t += 2000) {
        const double r = servo.ratio();
        made += 96 / r;  // 2 ms of the machine's sound, resampled at r
        while (next_take <= double(t)) {
            taken += 512;
            next_take += 512 / (48000 * (1 + ppm * 1e-6)) * 1e6;
        }
        level = 1400 + made - taken;
        ratios.push_back(servo.feed(level, t));
        if (t > 3000000) lowest = std::min(lowest, level), highest = std::max(highest, level);
    }
    if (worst_level) *worst_level = highest - lowest;
    return ratios;
}

TEST(PaceServo, HoldsOneThroughBurstsAndFollowsADeviceClockOff) {
    const std::vector<double> same = serve(0, 60);
    double worst = 0;
    for (double r : same) worst = std::max(worst, std::abs(r - 1) * 1e6);
    EXPECT_LT(worst, 5) << "ppm off with one clock";
    // A device 100 ppm fast: the ratio follows it over minutes, and the
    // level comes back instead of running down towards empty.
    double swing = 0;
    const std::vector<double> fast = serve(100, 1800, &swing);
    EXPECT_LT(std::abs(fast[10 * 500] - 1) * 1e6, 5) << "after 10 s";
    EXPECT_LT(std::abs(fast[60 * 500] - 1) * 1e6, 30) << "after 60 s";
    EXPECT_NEAR((fast.back() - 1) * 1e6, -100, 10) << "after 30 minutes";
    EXPECT_LT(swing, 512 + 800) << "the bursts and what the clock's drift adds";
}

}  // namespace
