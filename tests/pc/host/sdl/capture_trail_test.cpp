// The card's reading of a capture device that a sound server feeds in
// bursts: it runs on machine time a margin behind the newest sample, so
// successive conversions see one continuous waveform; a chunk that comes
// too late is a counted gap, after which the margin covers such a delay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "ports.h"

namespace {

uint8_t dsp_sample() {
    while (inportb(0x22C) & 0x80) {}
    outportb(0x22C, 0x20);
    while (!(inportb(0x22E) & 0x80)) {}
    return inportb(0x22A);
}

void fresh_device_input() {
    pc::set_host(nullptr);
    pc::Settings s;
    s.input = "device";
    std::string error;
    ASSERT_TRUE(pc::bus::configure(s, error)) << error;
}

// A capture device at rate whose clock runs ppm fast, delivering chunks of
// buffer frames late by a random part of jitter_us (and now and then two
// at once), read by the card every 200 us from the second second on. The
// signal is the capture's sample index, so each reading tells where it
// read; a step of the reading other than the time between two readings
// is a repeat or a jump.
struct TrailRun {
    int faults = 0;          // readings that did not move on by the time passed
    unsigned long gaps = 0;  // sb_input_gaps() at the end
    double worst = 0;        // the largest step off the expected, samples
    int waited = 0;          // readings told to wait for the capture
    bool asked = false;      // a reading asked for the resting capture
};

struct Stall {
    uint64_t at, us;       // no chunk goes out from at for us
    bool trickle = false;  // then what it owes comes a chunk every 200 us, not at once
};

// rest: the host closes the capture then (no chunk comes, what the server
// made meanwhile is not kept) and nothing reads it, but for one reading
// 20 ms before it opens again.
TrailRun bursty_capture(int rate, int buffer, double ppm, uint64_t jitter_us, uint64_t seconds,
                        const std::vector<Stall>& stalls = {}, Stall rest = {0, 0}) {
    fresh_device_input();
    pc::sound::capture_buffer(size_t(buffer));
    std::mt19937 random(7);
    const double chunk_us = buffer * 1e6 / (rate * (1 + ppm * 1e-6));
    uint64_t sent = 0;  // samples delivered
    double next_chunk = chunk_us;
    uint64_t due = 0;
    TrailRun r;
    long last = -1;
    uint64_t last_t = 0;
    for (uint64_t t = 0; t < seconds * 1000000; t += 200) {
        pc::clock::advance(t - std::min(t, pc::clock::now()));
        const bool resting = rest.us && t >= rest.at && t < rest.at + rest.us;
        if (resting && t == rest.at) pc::sound::capture_sleep();
        if (resting) {
            for (; next_chunk <= double(t); next_chunk += chunk_us) sent += uint64_t(buffer);
            if (t == rest.at + rest.us - 20000) {
                dsp_sample();
                r.waited += sb_input_waiting();
                r.asked = pc::sound::capture_wanted();
                last = -1;
            }
            continue;
        }
        // Every chunk complete by now whose delivery is due.
        while (next_chunk <= double(t)) {
            const uint64_t late = jitter_us ? random() % jitter_us : 0;
            uint64_t stalled = 0;
            for (const Stall& s : stalls)
                if (next_chunk >= double(s.at) && next_chunk < double(s.at + s.us))
                    stalled = uint64_t(double(s.at + s.us) - next_chunk);
            due = std::max(due, uint64_t(next_chunk) + std::max(late, stalled));
            if (due > t) break;
            bool trickled = false;
            for (const Stall& s : stalls)
                trickled |= s.trickle && next_chunk < double(s.at + s.us) && t >= s.at + s.us &&
                            t < s.at + s.us + 100000;
            std::vector<uint8_t> chunk(static_cast<size_t>(buffer));
            for (auto& v : chunk) {
                const uint64_t k = sent++ % 510;
                v = uint8_t(k < 255 ? k : 510 - k);
            }
            pc::sound::push_capture(chunk.data(), chunk.size(), rate);
            next_chunk += chunk_us;
            if (trickled) break;
        }
        if (t < 1000000) continue;
        const uint64_t now = pc::clock::now();
        const long v = dsp_sample();
        if (rest.us && sb_input_waiting()) {
            ++r.waited;
            last = -1;
            continue;
        }
        const bool corner = v < 24 || v > 231 || last < 24 || last > 231;
        if (last >= 0 && !corner) {
            const double expected = double(now - last_t) * rate / 1e6;
            const double step = std::abs(double(v - last));
            const double off = std::abs(step - expected);
            r.worst = std::max(r.worst, off);
            if (off > 2) ++r.faults;
        }
        last = v;
        last_t = now;
    }
    r.gaps = sb_input_gaps();
    return r;
}

TEST(CaptureTrail, BurstsOfAServerReadAsOneContinuousWaveform) {
    struct Case {
        int rate, buffer;
        double ppm;
        uint64_t jitter_us;
    } cases[] = {
        {48000, 512, 0, 0},        // a PulseAudio client's chunks, on time
        {48000, 512, 0, 3000},     // up to 3 ms late
        {48000, 1024, 100, 4000},  // a PipeWire quantum, a fast crystal
        {44100, 512, -100, 2000},  // a slow one
    };
    for (const Case& c : cases) {
        const TrailRun r = bursty_capture(c.rate, c.buffer, c.ppm, c.jitter_us, 12);
        EXPECT_EQ(r.faults, 0) << c.rate << " Hz, " << c.buffer << " frames, " << c.ppm << " ppm";
        EXPECT_EQ(r.gaps, 0u) << c.rate << " Hz, " << c.buffer << " frames, " << c.ppm << " ppm";
        EXPECT_LT(r.worst, 1.5) << c.rate << " Hz, " << c.buffer << " frames";
    }
}

TEST(CaptureTrail, AStalledServerIsOneGapAndTheMarginThenCoversIt) {
    // 40 ms without a chunk: the readings repeat the newest sample until
    // it comes, counted once; the same stall again is covered.
    const TrailRun once = bursty_capture(48000, 512, 0, 1000, 5, {{3000000, 40000}});
    EXPECT_EQ(once.gaps, 1u);
    EXPECT_GT(once.faults, 0);
    const TrailRun twice = bursty_capture(48000, 512, 0, 1000, 8, {{3000000, 40000}, {6000000, 40000}});
    EXPECT_EQ(twice.gaps, 1u);
    EXPECT_EQ(twice.faults, once.faults);
}

// A server stopped for 300 ms: the readings repeat the newest sample
// until it goes on, and jump past the backlog it then sends; after that
// the reading trails by what it did before, so steps after it wait no
// longer for their tone.
TEST(CaptureTrail, AServerStoppedLongIsAGapButNoLongerTrail) {
    const double usual = (bursty_capture(48000, 512, 0, 1000, 5), pc::sound::capture_trail());
    const TrailRun r = bursty_capture(48000, 512, 0, 1000, 5, {{3000000, 300000}});
    EXPECT_EQ(r.gaps, 2u);
    EXPECT_NEAR(pc::sound::capture_trail(), usual, 512 + 48);
    // As a PulseAudio null sink sends it: the time it missed rendered at
    // once, a chunk at a time. The reading passes all of it, not only
    // what had come when it first jumped.
    bursty_capture(48000, 512, 0, 1000, 5, {{3000000, 300000, true}});
    EXPECT_NEAR(pc::sound::capture_trail(), usual, 512 + 48);
}

// Closed for 3 s while nobody listened: the reading that comes first waits
// and asks for it; once it flows, the readings wait for the trail to fill
// and then read on as before, and none of it is a gap.
TEST(CaptureTrail, ACaptureClosedWhileNobodyListensIsWaitedForNotAGap) {
    const double usual = (bursty_capture(48000, 512, 0, 1000, 5), pc::sound::capture_trail());
    const TrailRun r = bursty_capture(48000, 512, 0, 1000, 7, {}, {2000000, 3000000});
    EXPECT_TRUE(r.asked);
    EXPECT_GT(r.waited, 1);
    EXPECT_LT(r.waited, 200) << "no longer than the trail, read every 200 us";
    EXPECT_EQ(r.gaps, 0u);
    EXPECT_EQ(r.faults, 0);
    EXPECT_FALSE(pc::sound::capture_wanted());
    EXPECT_NEAR(pc::sound::capture_trail(), usual, 512 + 48) << "the margin did not grow";
}

// A backlog too short to jump past (100 ms more at once) is read through,
// behind where the round trip was timed: a step waits for that too.
TEST(CaptureTrail, AReadingLeftBehindABacklogWaitsTheLonger) {
    fresh_device_input();
    pc::sound::capture_buffer(512);
    std::vector<uint8_t> chunk(512, 128);
    double next = 0;
    for (uint64_t t = 0; t < 1000000; t += 200) {
        pc::clock::advance(t - std::min(t, pc::clock::now()));
        for (; next <= double(t); next += 512 * 1e6 / 48000)
            pc::sound::push_capture(chunk.data(), 512, 48000);
        dsp_sample();
    }
    pc::sound::input_delay(60, true);
    const unsigned before = sb_input_delay_ms();
    EXPECT_LE(before, 61u + 11) << "within a chunk of the round trip timed";
    const std::vector<uint8_t> backlog(4800, 128);
    pc::sound::push_capture(backlog.data(), backlog.size(), 48000);
    dsp_sample();
    EXPECT_EQ(sb_input_gaps(), 0u);
    EXPECT_GT(sb_input_delay_ms(), before + 80);
    EXPECT_LT(sb_input_delay_ms(), before + 105);
}

}  // namespace
