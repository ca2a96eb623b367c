// The envelope generator against the chip's facts: its steps on the global
// envelope clock counted from reset, decay turning to sustain on the very
// sample the sustain level is reached, and the output made from the level
// before each sample's step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "opl2_probe.h"

using namespace opl2_probe;

namespace {

// The envelope clock of the chip: its counter c moves on every second
// sample, and on the odd sample t that follows it (c = (t - 3) / 2), a rate
// whose high part h is below 12 and low part l steps once when c has
// exactly 11 - h trailing zero bits, 12 - h when l has bit 1 set, or 13 - h
// when l has bit 0 set; counts with 13 or more trailing zeros step no rate.
bool slow_rate_steps(int h, int l, uint64_t t) {
    if (t < 3 || t % 2 == 0) return false;
    uint64_t c = (t - 3) / 2;
    int zeros = 0;
    while (zeros < 13 && !((c >> zeros) & 1)) ++zeros;
    if (zeros == 13) return false;
    return zeros == 11 - h || (zeros == 12 - h && (l & 2)) || (zeros == 13 - h && (l & 1));
}

// The carrier at a quarter of the rate, keyed at sample key_at (odd, so
// the peaks fall on even samples), attack 15, decay dr, sustain sl, release
// rr, sustained when egt; rendered to sample end. Its modulator (attack 0)
// waits in its attack at level 511, so it gives 0 or -1: in FM that moves
// the carrier's peaks (phases 256 and 768) only to 255 and 767, which are
// peaks as well, where it would add -1 to an additive sum.
Chip quarter_voice(int dr, int sl, bool egt, int rr, uint64_t key_at, uint64_t end) {
    Chip c;
    c.set({{0x01, 0x20},
           {0x40, 0x3F},
           {0x60, 0x00},
           {0x23, (egt ? 0x20 : 0) | QUARTER_MULT},
           {0x43, 0x00},
           {0x63, 0xF0 | dr},
           {0x83, (sl << 4) | rr},
           {0xC0, 0x00},
           {0xA0, QUARTER_FNUM & 0xFF}});
    c.to(key_at);
    c.set({{0xB0, 0x20 | (QUARTER_BLOCK << 2) | (QUARTER_FNUM >> 8)}});
    c.to(end);
    return c;
}

// The first peak sample from `from` on whose attenuation is at least e.
uint64_t first_reaching(const Chip& c, uint64_t from, int e) {
    for (uint64_t t = from + (from % 2); t < c.out.size(); t += 2)
        if (attenuation_of(c.out[t]) >= e) return t;
    return ~uint64_t(0);
}

TEST(Opl2Envelope, DecayStepsAndSustainTransitionToTheSample) {
    // Every decay rate, sustain levels 0, 7 and 15 (15 is 93 dB, of which
    // the output shows the first 69), sustained and decaying. Key scaling
    // adds 3 to every rate: high part dr, low part 3.
    const uint64_t key_at = 1001;
    for (int dr = 1; dr <= 15; ++dr) {
        const int h = dr, l = QUARTER_KS;
        for (int sl : {0, 7, 15}) {
            for (bool egt : {true, false}) {
                const int target = sl == 15 ? 23 * 16 : sl * 16;
                // The decay steps counted from the first decay sample (the key-on
                // sample sets the level to 0, the next leaves attack).
                std::vector<uint64_t> step_at;  // sample of each unit step
                uint64_t t = key_at + 2;
                if (h < 12) {
                    while (int(step_at.size()) < target)
                        if (slow_rate_steps(h, l, t++)) step_at.push_back(t - 1);
                }
                const uint64_t end = (step_at.empty() ? key_at + 400 : step_at.back()) + 8200;
                Chip c = quarter_voice(dr, sl, egt, 12, key_at, end);
                const std::string what = "DR " + std::to_string(dr) + " SL " + std::to_string(sl) +
                                         (egt ? " sustained" : " decaying");
                ASSERT_EQ(c.out[key_at], 0) << what << ": the key-on sample is still silent";
                ASSERT_EQ(attenuation_of(c.out[key_at + 1]), 0) << what;
                uint64_t reached = key_at + 1;
                for (int k = 1; k * 16 <= target; ++k) {
                    if (!distinct_at(16 * k)) continue;
                    uint64_t seen = first_reaching(c, key_at + 1, 16 * k);
                    if (h < 12) {
                        // A step at sample s is heard from sample s + 1 on.
                        EXPECT_EQ(seen, step_at[size_t(16 * k - 1)] + 1) << what << ": " << 3 * k << " dB";
                    } else {
                        // Fast rates: 3.5, 7, 14 or 16 units a sample... on average
                        // (4 + l) / 4 x 2^(h - 13) units a sample, 4 at most.
                        double per_sample = std::min(4.0, (4.0 + l) / 4 * std::exp2(h - 13));
                        EXPECT_NEAR(double(seen - key_at), 2 + 16 * k / per_sample, 3)
                            << what << ": " << 3 * k << " dB";
                    }
                    reached = seen;
                }
                if (sl == 15) continue;
                // At the sustain level: held while sustained; when decaying, the
                // release rate (12: a step every sample or two) takes over at once.
                uint64_t moved = first_reaching(c, reached, target + 1);
                if (egt)
                    EXPECT_EQ(moved, ~uint64_t(0)) << what << ": holds at " << 3 * sl << " dB";
                else
                    EXPECT_LE(moved - reached, 4u) << what << ": moves on from " << 3 * sl << " dB";
            }
        }
    }
}

TEST(Opl2Envelope, DecayRateZeroStillTurnsToSustain) {
    // Decay rate 0, sustain level 0, decaying: the tone goes on at the
    // release rate (15) from its start, down 48 dB within 3.1 ms.
    Chip c;
    c.set({{0x01, 0x20},
           {0x20, 0x21},
           {0x40, 0x3F},
           {0x60, 0x00},
           {0x80, 0x0F},
           {0xE0, 0x01},
           {0x23, 0x01},
           {0x43, 0x00},
           {0x63, 0xF0},
           {0x83, 0x0F},
           {0xE3, 0x00},
           {0xC0, 0x01},
           {0xA0, 0x00},
           {0xB0, 0x3A}});
    c.to(49716 / 10);
    const int limit = int(4084 * std::pow(10.0, -48 / 20.0));  // 16
    auto loud = std::find_if(c.out.rbegin(), c.out.rend(), [&](int16_t v) { return std::abs(v) > limit; });
    ASSERT_NE(loud, c.out.rend());
    double ms = double(c.out.rend() - loud) * 1000 / 49716;
    EXPECT_LE(ms, 3.1);
    EXPECT_GT(*std::max_element(c.out.begin(), c.out.end()), 2000);  // it did sound, near full level, first
    // With the sustained type it holds at 0 dB instead.
    Chip held;
    held.set(
        {{0x01, 0x20}, {0x40, 0x3F}, {0x23, 0x21}, {0x63, 0xF0}, {0x83, 0x0F}, {0xC0, 0x01}, {0xB0, 0x3A}});
    held.to(49716 / 10);
    EXPECT_GT(*std::max_element(held.out.end() - 200, held.out.end()), 4000);
}

TEST(Opl2Envelope, KeyOnAndKeyOffLandOnTheChipsSamples) {
    // The key-on sample is silent, the next one full; a key-off is heard a
    // sample later (release 15: 4 units a sample) and the level snaps to
    // off at 504 units.
    const uint64_t key_at = 1001, off_at = 1201;
    Chip c = quarter_voice(0, 0, true, 15, key_at, off_at);
    c.set({{0xB0, (QUARTER_BLOCK << 2) | (QUARTER_FNUM >> 8)}});
    c.to(off_at + 200);
    EXPECT_EQ(c.out[key_at], 0);
    EXPECT_EQ(attenuation_of(c.out[key_at + 1]), 0);
    ASSERT_EQ((off_at + 1) % 2, 0u);
    EXPECT_EQ(attenuation_of(c.out[off_at + 1]), 0);  // the key-off sample itself steps first
    for (uint64_t t = off_at + 3; t < off_at + 60; t += 2)
        EXPECT_EQ(attenuation_of(c.out[t]), int(4 * (t - off_at - 1)))
            << "sample " << t - off_at << " after the key-off";
    // 126 steps of 4 reach 504: silent from then on.
    EXPECT_TRUE(
        std::all_of(c.out.begin() + long(off_at + 128), c.out.end(), [](int16_t v) { return v == 0; }));
}

}  // namespace
