// The output queue between the machine and the device's callback: a
// tone cut off is a gap and silence is not, sound after silence starts
// a reserve ahead, a device that stops taking leaves no delay behind; and
// the pace servo's ratio is the device clock's, through a server's bursts,
// a busy machine and a stall, while the level stays in its bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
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
    // So is the silence of a long nap, 100 ms at once.
    std::vector<float> nap(4800, 0.0f);
    q.push(nap.data(), nap.size());
    EXPECT_LE(q.level(), reserve + 512);
    EXPECT_GE(q.level(), reserve);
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

// A device that takes `burst` frames at a time as its own clock, ppm
// off the machine's, comes to them (a sound server's client takes several
// buffers at once, each burst late by up to jitter_us), and a queue
// served every 2 ms, or every 2 to 10 ms on a busy machine, fed at the
// servo's ratio.
struct Device {
    double ppm = 0;
    int burst = 512;
    double jitter_us = 0;
    bool busy = false;                  // services come late
    double stall_at = -1, stall_s = 0;  // the device takes nothing, never made up
    double busy_from = -1;              // busy from then on
};

struct Served {
    std::vector<double> ratio, clock;     // once a second
    double deep = 0;                      // the level it started at
    double lowest = 1e9, highest = -1e9;  // the level after the first 3 s
};

Served serve(const Device& d, double seconds) {
    PaceServo servo(48000);
    Served run;
    run.deep = 1500 + d.burst;  // a reserve of 30 ms and a buffer
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    double made = 0, taken = 0, next_burst = 0, stalled = 0, bursts = 0;
    uint64_t t = 0, last = 0, next_second = 1000000;
    while (t < uint64_t(seconds * 1e6)) {
        const bool busy = d.busy || (d.busy_from >= 0 && double(t) >= d.busy_from * 1e6);
        t += busy ? 2000 + uint64_t(8000 * unit(random)) : 2000;
        made += double(t - last) * 48000 / 1e6 / servo.ratio();
        last = t;
        if (d.stall_at >= 0 && stalled == 0 && double(t) >= d.stall_at * 1e6) stalled = d.stall_s * 1e6;
        // The device's clock runs ppm fast: its bursts come that much
        // sooner, each up to jitter_us late; on a busy machine its thread
        // takes a third of them up to 5 ms later still.
        while (next_burst <= double(t)) {
            taken += d.burst;
            servo.device_took(uint64_t(taken),
                              uint64_t(next_burst + (busy && unit(random) < 0.3 ? 5000 * unit(random) : 0)));
            ++bursts;
            next_burst =
                bursts * d.burst / 48000.0 * 1e6 / (1 + d.ppm * 1e-6) + stalled + d.jitter_us * unit(random);
        }
        double level = run.deep + made - taken;
        if (level > run.deep + 4 * d.burst + 2400) {
            // The queue starts over, as OutQueue does when the device
            // stopped taking; the host tells the servo.
            made -= level - run.deep;
            level = run.deep;
            servo.restart();
            servo.skipped();
        }
        servo.feed(level, t);
        if (t > 3000000) run.lowest = std::min(run.lowest, level), run.highest = std::max(run.highest, level);
        if (t >= next_second) {
            run.ratio.push_back(servo.ratio()), run.clock.push_back(servo.clock_ratio());
            next_second += 1000000;
        }
    }
    return run;
}

double ppm(double ratio) { return (ratio - 1) * 1e6; }

// The ratio that holds the level for a device ppm fast: it takes that
// much more, so each frame out consumes that much less input.
double true_ppm(double device_ppm) { return (1 / (1 + device_ppm * 1e-6) - 1) * 1e6; }

TEST(PaceServo, TheRatioIsTheDeviceClocksAndTheLevelStaysInBounds) {
    struct Case {
        const char* what;
        Device device;
        double within_ppm;  // of the true ratio from 40 s on
    };
    const Case cases[] = {
        {"one clock, 512-frame buffers", {0, 512, 0}, 2},
        {"one clock, a server taking four buffers at once", {0, 2048, 3000}, 4},
        {"100 ppm fast, bursts", {100, 2048, 3000}, 4},
        {"100 ppm slow, a busy machine", {-100, 1024, 2000, true}, 4},
        {"1000 ppm fast (a server's own miscount)", {1000, 256, 500}, 20},
        {"a busy machine from 30 s on", {50, 2048, 3000, false, -1, 0, 30}, 3},
        {"a stall of 300 ms never made up", {0, 1024, 1000, false, 40, 0.3}, 3},
        {"a stall of 30 ms never made up", {0, 1024, 1000, false, 40, 0.03}, 3},
    };
    for (const Case& c : cases) {
        const Served run = serve(c.device, 150);
        const double want = true_ppm(c.device.ppm);
        const bool stall = c.device.stall_at >= 0;
        for (size_t s = 40; s < run.ratio.size(); ++s) {
            ASSERT_NEAR(ppm(run.clock[s]), want, c.within_ppm) << c.what << ", at " << s << " s";
            // A stall leaves the level off until it is brought back.
            // A device 1000 ppm off has strayed far before its rate is
            // learnt: the level comes back over a minute more.
            const size_t back = std::abs(c.device.ppm) > 500 ? 100 : 40;
            if (!stall && s >= back) {
                ASSERT_NEAR(ppm(run.ratio[s]), want, c.within_ppm) << c.what << ", at " << s << " s";
            }
        }
        // Beyond the dead band only before the rate is learnt; the queue
        // never runs dry.
        const double band = PaceServo::DEAD_BAND_S * 48000;
        EXPECT_GT(run.lowest, run.deep - band - c.device.burst - (std::abs(c.device.ppm) > 500 ? 1200 : 500))
            << c.what;
        EXPECT_GT(run.lowest, 0) << c.what;
        if (!stall) {
            EXPECT_LT(run.highest, run.deep + band + c.device.burst + 500) << c.what;
        }
    }
}

// The level's mean moving within the dead band (a late service, another
// burst pattern) leaves the pitch alone; far beyond it, the level is
// brought back.
TEST(PaceServo, TheLevelTrimsOnlyBeyondItsDeadBand) {
    PaceServo servo(48000);
    const double band = PaceServo::DEAD_BAND_S * 48000;
    uint64_t t = 0;
    auto hold = [&](double level, double seconds) {
        for (const uint64_t end = t + uint64_t(seconds * 1e6); t < end; t += 2000) servo.feed(level, t);
    };
    hold(1500, 3);  // the reference
    hold(1500 + band * 0.9, 3);
    EXPECT_EQ(servo.ratio(), 1.0);
    hold(1500 - band * 0.9, 3);
    EXPECT_EQ(servo.ratio(), 1.0);
    hold(1500 + band + 100, 3);
    EXPECT_NEAR(ppm(servo.ratio()), 100 * PaceServo::GAIN * 1e6, 1) << "above: consume more input";
    hold(1500 - band - 100, 3);
    EXPECT_NEAR(ppm(servo.ratio()), -100 * PaceServo::GAIN * 1e6, 1);
    servo.restart();
    EXPECT_EQ(servo.ratio(), 1.0) << "a new reference";
}

}  // namespace
