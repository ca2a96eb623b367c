// The LFOs against the chip's facts: the tremolo's triangle of 210 steps
// of 64 samples, the vibrato's eight steps of 1024 samples, both counted
// from reset.
#include <gtest/gtest.h>

#include "bus_test.h"
#include "opl2_probe.h"

using namespace opl2_probe;

namespace {

TEST(Opl2Lfo, TremoloTableOverOnePeriodAtBothDepths) {
    // A carrier at 0 dB with tremolo, peaks on even samples: each peak
    // carries the tremolo's attenuation alone. Position p = sample / 64
    // (mod 210) rises 0..104 and falls from 105 as 210 - p; the deep table
    // is a quarter of it (peak 26 units, 4.9 dB), the shallow a sixteenth (6).
    // FM: the modulator waiting in its attack (0 or -1) leaves the peaks be.
    for (bool deep : {true, false}) {
        Chip c;
        c.set({{0x01, 0x20},
               {0xBD, deep ? 0x80 : 0x00},
               {0x40, 0x3F},
               {0x23, 0xA0 | QUARTER_MULT},
               {0x43, 0x00},
               {0x63, 0xF0},
               {0x83, 0x0F},
               {0xC0, 0x00},
               {0xA0, QUARTER_FNUM & 0xFF}});
        c.to(1);
        c.set({{0xB0, 0x20 | (QUARTER_BLOCK << 2) | (QUARTER_FNUM >> 8)}});
        const uint64_t period = 210 * 64;
        c.to(2 * period);
        int wrong = 0, peak = 0;
        for (uint64_t t = period; t < 2 * period; t += 2) {
            int p = int((t / 64) % 210);
            int tri = p < 105 ? p : 210 - p;
            int expected = deep ? tri >> 2 : tri >> 4;
            int got = attenuation_of(c.out[t]);
            peak = std::max(peak, got);
            if (got != expected && ++wrong <= 5)
                ADD_FAILURE() << (deep ? "deep" : "shallow") << " tremolo at sample " << t << " (position "
                              << p << "): " << got << " units, the chip " << expected;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(peak, deep ? 26 : 6);
    }
}

// The tone of one carrier with vibrato at F-number fnum, block 6, keyed at
// reset, over two vibrato periods.
std::vector<int16_t> vibrato_tone(int fnum, bool vib, bool deep) {
    Chip c;
    c.set({{0x01, 0x20},
           {0xBD, deep ? 0x40 : 0x00},
           {0x40, 0x3F},
           {0x23, (vib ? 0x40 : 0) | 0x21},
           {0x43, 0x00},
           {0x63, 0xF0},
           {0x83, 0x0F},
           {0xC0, 0x01},
           {0xA0, fnum & 0xFF},
           {0xB0, 0x20 | (6 << 2) | (fnum >> 8)}});
    c.to(2 * 8192);
    return c.out;
}

TEST(Opl2Lfo, VibratoSwingsSymmetricallyUpToTheTopFNumber) {
    // Position q = sample / 1024 (mod 8) adds 0, r/2, r, r/2, 0, -r/2, -r,
    // -r/2 to the F-number, r = F-number bits 9-7, halved again when shallow.
    const double hz_per_step = 49716.0 / (1 << 20) * 64;  // block 6, multiple 1
    struct Case {
        int fnum;
        bool deep;
        int r;
    } cases[] = {{577, true, 4}, {577, false, 2}, {1023, true, 7}, {1023, false, 3}};
    for (const Case& c : cases) {
        std::vector<int16_t> s = vibrato_tone(c.fnum, true, c.deep);
        const int offset[8] = {0, c.r / 2, c.r, c.r / 2, 0, -(c.r / 2), -c.r, -(c.r / 2)};
        double cents[8];
        for (int q = 0; q < 8; ++q) {
            size_t from = size_t(8192 + 1024 * q);
            double f = bus_test::frequency(
                std::vector<int16_t>(s.begin() + long(from), s.begin() + long(from + 1024)));
            EXPECT_NEAR(f, (c.fnum + offset[q]) * hz_per_step, 0.02 * f / 437)
                << "F-number " << c.fnum << (c.deep ? " deep" : " shallow") << ", position " << q;
            cents[q] = 1200 * std::log2(f / (c.fnum * hz_per_step));
        }
        // As far up as down: +-12 cents deep at the top F-number.
        EXPECT_NEAR(cents[2], -cents[6], 0.3) << "F-number " << c.fnum;
        if (c.fnum == 1023 && c.deep) {
            EXPECT_NEAR(cents[2], 11.8, 0.3);
        }
    }
    // F-number 1: bits 9-7 are 0, so vibrato changes nothing at all.
    EXPECT_EQ(vibrato_tone(1, true, true), vibrato_tone(1, false, true));
}

}  // namespace
