// The round-trip probe: the burst is found where it was put into the
// capture, whatever the path did to it, and never in noise or silence;
// the advice names the smallest step that exceeds the latency.
#include "pc/host/sdl/latency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using pc::sdl::find_echo;
using pc::sdl::test_burst;

constexpr int RATE = 44100;
constexpr size_t LISTEN = RATE / 2;  // half a second of capture

struct Path {
    const char* what;
    int rate;
    size_t delay;  // samples
    double gain;   // burst scale 0.25 -> counts: 1.0 gives 32 counts peak
    double noise;  // counts rms
    double dc;     // counts added before the 128 midscale
};

// The burst through a path: scaled, delayed, in Gaussian noise, then the
// 8-bit ADC with its midscale of 128 and its clipping at 0 and 255.
std::vector<uint8_t> capture(const Path& p, unsigned seed = 1) {
    std::vector<float> b = test_burst(p.rate);
    std::vector<double> x(size_t(p.rate) / 2, 0.0);
    for (size_t i = 0; i < b.size() && p.delay + i < x.size(); ++i) x[p.delay + i] = b[i] * 128.0 * p.gain;
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0, p.noise > 0 ? p.noise : 1);
    std::vector<uint8_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double v = std::floor(128 + p.dc + x[i] + (p.noise > 0 ? n(rng) : 0) + 0.5);
        out[i] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
    return out;
}

TEST(RoundTripEcho, FoundAtItsDelayWithinASample) {
    const Path paths[] = {
        {"clean, 23.4 ms", RATE, 1032, 1.0, 0.0, 0},
        {"in noise of 3 counts", RATE, 1032, 1.0, 3.0, 0},
        {"attenuated 20 dB in noise", RATE, 4410, 0.1, 0.5, 0},
        {"polarity inverted", RATE, 777, -1.0, 1.0, 0},
        {"offset 40 counts above midscale", RATE, 2000, 0.5, 1.0, 40},
        {"clipped at 0 and 255", RATE, 3000, 40.0, 1.0, 0},
        {"clipped on one side", RATE, 3000, 8.0, 1.0, 100},
        {"right at the start", RATE, 0, 1.0, 1.0, 0},
        {"48 kHz device", 48000, 12345, 0.5, 1.0, 0},
        {"8 kHz device", 8000, 400, 1.0, 1.0, 0},
    };
    for (const Path& p : paths) {
        auto got = find_echo(capture(p), p.rate);
        ASSERT_TRUE(got.has_value()) << p.what;
        EXPECT_NEAR(double(*got), double(p.delay), 1.0) << p.what;
    }
}

TEST(RoundTripEcho, FirstArrivalBeforeALouderReflection) {
    // The cable's echo first, then a louder one off a wall 3 ms later.
    std::vector<float> b = test_burst(RATE);
    std::vector<uint8_t> x(LISTEN, 128);
    for (size_t i = 0; i < b.size(); ++i) {
        x[1000 + i] = uint8_t(std::lround(x[1000 + i] + b[i] * 128 * 0.6));
        x[1132 + i] = uint8_t(std::lround(x[1132 + i] + b[i] * 128 * 1.0));
    }
    auto got = find_echo(x, RATE);
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(double(*got), 1000.0, 1.0);
}

TEST(RoundTripEcho, NoneInNoiseSilenceOrAFaintFlicker) {
    struct Case {
        const char* what;
        double noise;
        double gain;
    };
    const Case cases[] = {
        {"loud noise, no burst", 20.0, 0.0},
        {"quiet noise, no burst", 0.4, 0.0},
        {"digital silence", 0.0, 0.0},
        {"a burst too faint for the ADC", 0.0, 0.02},
    };
    for (const Case& c : cases)
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Path p{c.what, RATE, 2000, c.gain, c.noise, 0};
            EXPECT_FALSE(find_echo(capture(p, seed), RATE).has_value()) << c.what << ", seed " << seed;
        }
    EXPECT_FALSE(find_echo({}, RATE).has_value()) << "nothing captured";
}

TEST(RoundTripEcho, FedInPiecesAsFoundWhole) {
    const Path p{"", RATE, 5000, 0.3, 2.0, 0};
    std::vector<uint8_t> x = capture(p);
    pc::sdl::EchoFinder f(RATE);
    for (size_t at = 0; at < x.size(); at += 441) f.push(x.data() + at, std::min<size_t>(441, x.size() - at));
    EXPECT_EQ(f.samples(), x.size());
    EXPECT_EQ(f.echo(), find_echo(x, RATE));
    EXPECT_TRUE(f.echo().has_value());
}

TEST(RoundTripEcho, BurstIsShortAndNoLouderThanTheTone) {
    std::vector<float> b = test_burst(48000);
    EXPECT_GT(b.size(), 48u);   // over a millisecond
    EXPECT_LT(b.size(), 960u);  // under 20 ms
    float peak = 0;
    for (float v : b) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.2f);
    EXPECT_LE(peak, 8168.0f / 32768.0f + 1e-6f);
}

TEST(RoundTripAdvice, TheLine) {
    EXPECT_EQ(pc::sdl::round_trip_line(23.44, 34),
              "velatone: round trip 23.4 ms; each sweep step waits 34 ms for its tone");
    EXPECT_EQ(pc::sdl::round_trip_line(128.66, 139, true),
              "velatone: the round trip has grown to 128.7 ms; each sweep step waits 139 ms for its tone");
    EXPECT_EQ(pc::sdl::round_trip_not_measured(pc::sdl::NO_ECHO) + pc::sdl::guessed_wait(90),
              "velatone: round trip not measured: no echo of the test burst in the input; each sweep step "
              "waits 90 ms for its tone, a guess from the buffers");
}

}  // namespace

namespace {

// A simulated host: a service every 2 ms, the output at 48 kHz going
// through a path of delay_us into a 44.1 kHz capture that arrives in
// device chunks of 512 frames, read trail frames behind the newest. The
// output device takes nothing until plays_at (a sink starting up), and
// what is sent before then is never heard.
struct ProbeRun {
    std::string line;
    uint64_t finished_at = 0;
    double out_energy = 0;
    size_t out_samples = 0;
};

ProbeRun simulate(uint64_t delay_us, double gain, uint64_t plays_at = 0, double trail = 0) {
    constexpr int OUT = 48000, IN = 44100, CHUNK = 512;
    constexpr uint64_t SERVICE = 2000;
    pc::sdl::RoundTripProbe probe(OUT, IN, 0, 10);  // a 10 ms margin
    ProbeRun r;
    std::vector<float> played;  // everything sent to the device, from time 0
    size_t delivered = 0;
    for (uint64_t t = SERVICE, prev = 0; t < 8000000; prev = t, t += SERVICE) {
        size_t upto = size_t(t * OUT / 1000000);
        probe.output_taken(t < plays_at ? 0 : (t - plays_at) * OUT / 1000000, t);
        std::vector<float> out(upto - played.size(), 0.0f);
        probe.mix(out, prev);
        EXPECT_EQ(out.size(), upto - played.size()) << "the burst never lengthens the output";
        if (t < plays_at) std::fill(out.begin(), out.end(), 0.0f);  // dropped by the sink
        played.insert(played.end(), out.begin(), out.end());
        // Whole chunks captured by now.
        size_t ready = size_t((t - std::min(t, delay_us)) * IN / 1000000) / CHUNK * CHUNK;
        ready = std::max(ready, delivered);
        std::vector<uint8_t> chunk;
        for (; delivered < ready; ++delivered) {
            size_t i = size_t(double(delivered) / IN * OUT);
            double v = i < played.size() ? played[i] * 128 * gain : 0;
            chunk.push_back(uint8_t(std::clamp(std::lround(128 + v), 0l, 255l)));
        }
        probe.captured(chunk.data(), chunk.size(), t, trail);
        if (probe.finish(t, r.line)) {
            r.finished_at = t;
            break;
        }
    }
    for (size_t i = plays_at * OUT / 1000000; i < played.size(); ++i)
        r.out_energy += double(played[i]) * played[i];
    r.out_samples = played.size();
    return r;
}

TEST(RoundTripProbe, MeasuresThePathAndItsDeliveryBeforeTheBannerEnds) {
    const uint64_t delays[] = {3000, 23400, 120000};
    for (uint64_t d : delays) {
        ProbeRun r = simulate(d, 1.0);
        ASSERT_NE(r.finished_at, 0u) << d;
        EXPECT_LT(r.finished_at, 1000000u) << "well inside the 3 s banner";
        double ms = 0;
        ASSERT_EQ(std::sscanf(r.line.c_str(), "velatone: round trip %lf ms;", &ms), 1) << r.line;
        // The path, plus at most a capture chunk and a service until the card has it.
        EXPECT_GE(ms, d / 1000.0 - 0.1) << r.line;
        EXPECT_LE(ms, d / 1000.0 + 512.0 / 44100 * 1000 + 2.1) << r.line;
        // The step waits the round trip and the probe's margin, whole milliseconds up.
        unsigned wait = 0;
        ASSERT_EQ(
            std::sscanf(r.line.c_str(), "velatone: round trip %*f ms; each sweep step waits %u ms", &wait), 1)
            << r.line;
        EXPECT_GE(wait, ms + 10 - 0.05) << r.line;
        EXPECT_LE(wait, ms + 10 + 1.05) << r.line;
    }
}

TEST(RoundTripProbe, PlaysTheBurstOnceAndReportsNoEchoWithoutOne) {
    ProbeRun r = simulate(23400, 0.0);
    EXPECT_EQ(r.line, "velatone: round trip not measured: no echo of the test burst in the input");
    EXPECT_LT(r.finished_at, 1000000u);
    double burst = 0;
    for (float v : pc::sdl::test_burst(48000)) burst += double(v) * v;
    EXPECT_NEAR(r.out_energy, burst, burst * 1e-6);
    // An echo arriving after the listening time is none either.
    EXPECT_EQ(simulate(pc::sdl::RoundTripProbe::LISTEN_US + 20000, 1.0).line,
              "velatone: round trip not measured: no echo of the test burst in the input");
}

// An idle sink starts a new stream seconds late: the burst waits for it
// and the line says so; one that never starts is said as that, not as a
// cable with no echo. The card's reading, trail behind the newest
// sample, adds its delay to the round trip.
TEST(RoundTripProbe, WaitsForTheOutputToPlayAndCountsTheCardsTrail) {
    ProbeRun late = simulate(23400, 1.0, 1800000);
    double ms = 0, waited = 0;
    const size_t at = late.line.find("; the burst waited ");
    ASSERT_EQ(std::sscanf(late.line.c_str(), "velatone: round trip %lf ms;", &ms), 1) << late.line;
    ASSERT_NE(at, std::string::npos) << late.line;
    ASSERT_EQ(std::sscanf(late.line.c_str() + at, "; the burst waited %lf s", &waited), 1) << late.line;
    EXPECT_NEAR(waited, 1.9, 0.11) << late.line;
    EXPECT_GE(ms, 23.3) << late.line;
    EXPECT_LE(ms, 23.4 + 512.0 / 44100 * 1000 + 2.1) << late.line;
    EXPECT_EQ(simulate(23400, 1.0).line.find("waited"), std::string::npos)
        << "a playing device is not waited for";

    EXPECT_EQ(simulate(23400, 1.0, 9000000).line,
              "velatone: round trip not measured: the output device did not start playing within 5 s");

    ProbeRun trailing = simulate(23400, 1.0, 0, 441);  // 10 ms behind
    ASSERT_EQ(std::sscanf(trailing.line.c_str(), "velatone: round trip %lf ms;", &ms), 1) << trailing.line;
    EXPECT_GE(ms, 33.3) << trailing.line;
    EXPECT_LE(ms, 33.4 + 512.0 / 44100 * 1000 + 2.1) << trailing.line;
}

}  // namespace

namespace {

// A tone that starts after silence, captured 48 kHz in 512-frame chunks
// handed over as each completes, read 700 frames behind the newest: the
// time from its start to the card's reading of its first clear sample.
// The round trip the timer finds for a path of path_us, or < 0.
// A capture that flows from flowing_us on (it was closed before).
double time_onset(pc::sdl::OnsetTimer& timer, uint64_t path_us, uint64_t flowing_us = 0) {
    const uint64_t start_us = 1000000;
    timer.start(start_us);
    double ms = -1;
    for (size_t chunk = 0; chunk < 200 && timer.active(); ++chunk) {
        uint8_t buf[512];
        for (size_t i = 0; i < 512; ++i) {
            const double t = double(chunk * 512 + i) / 48000 * 1e6;  // wall time of the sample
            buf[i] = t < double(start_us + path_us)
                         ? 128
                         : uint8_t(128 + std::lround(
                                             31 * std::sin(2 * M_PI * 1000 * (t - double(start_us)) / 1e6)));
        }
        const uint64_t handed = uint64_t(double((chunk + 1) * 512) / 48000 * 1e6);
        if (double(chunk * 512) / 48000 * 1e6 < double(flowing_us)) continue;
        ms = timer.captured(buf, 512, handed, 700);
    }
    return ms;
}

TEST(OnsetTimer, TimesTheToneFromItsStartToTheCardsReading) {
    pc::sdl::OnsetTimer timer(48000);
    const double ms = time_onset(timer, 85000);
    // The path, the trail of 14.6 ms, and the first sample past 6 counts.
    EXPECT_GE(ms, 85 + 14.5);
    EXPECT_LE(ms, 85 + 14.6 + 0.2);
    EXPECT_FALSE(timer.active());

    // Only a round trip longer than any known is new: the probe's, or an
    // earlier tone's.
    pc::sdl::OnsetTimer after_probe(48000);
    after_probe.known(120);
    EXPECT_LT(time_onset(after_probe, 85000), 0) << "shorter than the probe's";
    EXPECT_GT(time_onset(after_probe, 130000), 120 + 14.5);
    EXPECT_LT(time_onset(after_probe, 130000), 0) << "the same again";
    EXPECT_GT(after_probe.longest(), 144);

    // A capture opened at the tone's start times it if it flows before the
    // echo comes; one that begins inside the tone cannot tell when it came.
    pc::sdl::OnsetTimer woken(48000);
    EXPECT_GE(time_onset(woken, 85000, 1020000), 85 + 14.5);
    pc::sdl::OnsetTimer late(48000);
    EXPECT_LT(time_onset(late, 85000, 1100000), 0);
    EXPECT_FALSE(late.active());

    // Nothing comes back: no time, and the timer gives up.
    pc::sdl::OnsetTimer deaf(48000);
    deaf.start(0);
    uint8_t quiet[512];
    std::fill(std::begin(quiet), std::end(quiet), uint8_t(130));
    EXPECT_LT(deaf.captured(quiet, 512, 500000, 700), 0);
    EXPECT_TRUE(deaf.active());
    EXPECT_LT(deaf.captured(quiet, 512, 1100000, 700), 0);
    EXPECT_FALSE(deaf.active());
}

}  // namespace
