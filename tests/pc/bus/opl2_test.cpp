// The FM chip through its ports, driven as the FM driver drives it.
#include <gtest/gtest.h>

#include <algorithm>

#include "bus_test.h"
#include "pc/bus/opl2/opl2.h"

using namespace bus_test;

namespace {

constexpr double GENERATOR_HZ = 577 * 4.0 * 4 * pc::sound::RATE / (1 << 20);  // 437.716

std::vector<int16_t> tone(int tl = 0, int ws = 0, int fnum = 577, int block = 2, double ms = 1000) {
    fresh();
    generator_voice(tl, ws);
    key_on(fnum, block);
    return listen(ms);
}

TEST(Opl2, DetectionTimerTestPasses) {
    fresh();
    fm_write(0x01, 0x00);
    fm_write(0x04, 0x60);
    fm_write(0x04, 0x80);
    uint8_t s1 = inportb(0x388);
    fm_write(0x02, 0xFF);
    fm_write(0x04, 0x21);
    for (int i = 0; i < 144; ++i) inportb(0x388);
    uint8_t s2 = inportb(0x388);
    EXPECT_EQ(s1, 0x06);
    EXPECT_EQ(s2, 0xC6);
    EXPECT_EQ(s1 & 0xE0, 0x00);
    EXPECT_EQ(s2 & 0xE0, 0xC0);
    // The reset bit clears the flag but leaves timer 1 running: with a
    // 20.6 ms period (taken at the next reload) it rises again that much later.
    fm_write(0x02, 0x00);
    pc::clock::advance(200);
    fm_write(0x04, 0x80);
    EXPECT_EQ(inportb(0x388) & 0xE0, 0x00);
    pc::clock::advance(20000);
    EXPECT_EQ(inportb(0x388) & 0xE0, 0x00);
    pc::clock::advance(1000);
    EXPECT_EQ(inportb(0x388) & 0xE0, 0xC0);
}

TEST(Opl2, TimerPeriodsAndMasks) {
    struct Case {
        int preset_reg, start, mask_other;
        double period_us;
        uint8_t flag;
    } cases[] = {
        {0x02, 0x01, 0x20, 256 * 4 * 1e6 / pc::sound::RATE, 0x40},   // timer 1, 20.597 ms
        {0x03, 0x02, 0x40, 256 * 16 * 1e6 / pc::sound::RATE, 0x20},  // timer 2, 82.39 ms
    };
    for (const Case& c : cases) {
        fresh();
        fm_write(c.preset_reg, 0x00);
        fm_write(0x04, c.start | c.mask_other);
        uint64_t t0 = pc::clock::now();
        while (!(inportb(0x388) & c.flag) && pc::clock::now() - t0 < 200000) pc::clock::advance(50);
        double took = double(pc::clock::now() - t0);
        EXPECT_NEAR(took, c.period_us, c.period_us / 256 + 60) << "preset register " << c.preset_reg;
        // The same timer masked never raises its flag.
        fresh();
        fm_write(c.preset_reg, 0xFF);
        fm_write(0x04, c.start | 0x60);
        pc::clock::advance(200000);
        EXPECT_EQ(inportb(0x388), 0x06);
    }
}

TEST(Opl2, GeneratorVoicePitchAndPeaks) {
    std::vector<int16_t> s = tone();
    EXPECT_NEAR(GENERATOR_HZ, 437.716, 0.0005);
    EXPECT_NEAR(frequency(s), 437.716, 0.001);
    auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    EXPECT_NEAR(*hi, 8168, 16);
    EXPECT_NEAR(*lo, -8168, 16);
}

TEST(Opl2, BlockChangeDoublesPitch) {
    double f2 = frequency(tone(0, 0, 577, 2));
    double f3 = frequency(tone(0, 0, 577, 3));
    EXPECT_NEAR(f3 / f2, 2.0, 1e-5);
    // Block 0 drops the F-number's lowest bit: 577 sounds as 576.
    EXPECT_NEAR(frequency(tone(0, 0, 577, 0, 2000)), 576 * 4.0 * pc::sound::RATE / (1 << 20), 0.001);
}

TEST(Opl2, TotalLevelStepsAreAnEighthOctave) {
    const double full = amplitude(tone(0), GENERATOR_HZ);
    struct Case {
        int tl;
        double db;
    } cases[] = {{0, 0}, {1, -0.7526}, {8, -6.02}, {16, -12.04}, {32, -24.09}, {63, -47.40}};
    for (const Case& c : cases) {
        double a = amplitude(tone(c.tl, 0, 577, 2, 250), GENERATOR_HZ);
        EXPECT_NEAR(20 * std::log10(a / full), c.db, 0.06) << "total level " << c.tl;
    }
}

TEST(Opl2, WaveformShapes) {
    struct Case {
        int ws;
        bool goes_negative;
        double zero_share;
        double fundamental_db;
    } cases[] = {
        {0, true, 0.0, 0},       // sine
        {1, false, 0.5, -6.02},  // half-sine: silent for the second half
        {2, false, 0.0, -99},    // rectified: no fundamental at all
        {3, false, 0.5, -99},    // quarter-sine pulses, twice a period
    };
    const double full = amplitude(tone(0), GENERATOR_HZ);
    for (const Case& c : cases) {
        std::vector<int16_t> s = tone(0, c.ws, 577, 2, 200);
        int16_t lo = *std::min_element(s.begin(), s.end());
        double zeros = double(std::count(s.begin(), s.end(), 0)) / double(s.size());
        EXPECT_EQ(lo < 0, c.goes_negative) << "waveform " << c.ws;
        EXPECT_NEAR(zeros, c.zero_share, 0.02) << "waveform " << c.ws;
        double db = 20 * std::log10(amplitude(s, GENERATOR_HZ) / full + 1e-9);
        if (c.fundamental_db > -90)
            EXPECT_NEAR(db, c.fundamental_db, 0.1) << "waveform " << c.ws;
        else
            EXPECT_LT(db, -40) << "waveform " << c.ws;
    }
    // Quarter-sine pulses: two rising edges from silence per period.
    std::vector<int16_t> q = tone(0, 3, 577, 2, 1000);
    int pulses = 0;
    for (size_t i = 1; i < q.size(); ++i) pulses += q[i - 1] == 0 && q[i] > 0;
    EXPECT_NEAR(pulses, 2 * GENERATOR_HZ, 3);
}

TEST(Opl2, WaveformLatchHoldsWhileSelectDisabled) {
    fresh();
    generator_voice(0, 1);  // half-sine, with select enabled
    fm_write(0x01, 0x00);
    fm_write(0xE0, 0x00);  // ignored: select is disabled
    fm_write(0xE3, 0x00);
    key_on(577, 2);
    std::vector<int16_t> s = listen(100);
    // Still the half-sine: sounding at full level for one half of each
    // period, silent for the other.
    EXPECT_GE(*std::min_element(s.begin(), s.end()), 0);
    EXPECT_GT(*std::max_element(s.begin(), s.end()), 8000);
    EXPECT_NEAR(double(std::count(s.begin(), s.end(), 0)) / double(s.size()), 0.5, 0.02);
    // Never enabled: every operator stays a sine.
    fresh();
    fm_write(0x20, 0x24);
    fm_write(0x23, 0x24);
    fm_write(0x60, 0xF0);
    fm_write(0x63, 0xF0);
    fm_write(0xE0, 0x01);
    fm_write(0xE3, 0x01);
    fm_write(0xC0, 0x01);
    key_on(577, 2);
    s = listen(100);
    EXPECT_LT(*std::min_element(s.begin(), s.end()), -8000);
}

TEST(Opl2, KeyOffWithFastestReleaseIsSilentWithin5ms) {
    fresh();
    generator_voice();
    key_on(577, 2);
    listen(50);
    key_off();
    std::vector<int16_t> s = listen(20);
    size_t after_5ms = size_t(0.005 * pc::sound::RATE);
    EXPECT_GT(std::abs(amplitude(std::vector<int16_t>(s.begin(), s.begin() + 100), GENERATOR_HZ)),
              100);  // still fading
    EXPECT_TRUE(std::all_of(s.begin() + long(after_5ms), s.end(), [](int16_t v) { return v == 0; }));
}

TEST(Opl2, KeyOnRestartsThePhase) {
    fresh();
    generator_voice();
    key_on(577, 2);
    std::vector<int16_t> a = listen(5);
    key_off();
    listen(10);
    key_on(577, 2);
    std::vector<int16_t> b = listen(5);
    // Both notes start from phase 0: the same first samples (the key-on
    // falls on a sample boundary within one port access).
    double pa = std::arg(component(a, GENERATOR_HZ, 0, 200));
    double pb = std::arg(component(b, GENERATOR_HZ, 0, 200));
    double drift = std::remainder(pa - pb, 2 * M_PI);
    EXPECT_LT(std::abs(drift), 2 * M_PI * GENERATOR_HZ * 3 / pc::sound::RATE);
}

TEST(Opl2, KeyOffAndOnWithinOneSampleCollapse) {
    // On the chip itself, without the driver's delays between writes.
    auto voice = [](pc::opl2::Chip& chip) {
        const int regs[][2] = {{0x01, 0x20}, {0x20, 0x24}, {0x23, 0x24}, {0x60, 0xF4}, {0x63, 0xF4},
                               {0x80, 0x2F}, {0x83, 0x2F}, {0xC0, 0x01}, {0xA0, 0x41}, {0xB0, 0x2A}};
        for (auto& r : regs) chip.write(uint8_t(r[0]), uint8_t(r[1]));
    };
    pc::opl2::Chip steady, blip, gap;
    voice(steady);
    voice(blip);
    voice(gap);
    std::vector<int16_t> a(3000), b(3000), c(3000);
    steady.render(a.data(), 1000);
    blip.render(b.data(), 1000);
    gap.render(c.data(), 1000);
    blip.write(0xB0, 0x0A);
    blip.write(0xB0, 0x2A);
    gap.write(0xB0, 0x0A);
    gap.render(c.data() + 1000, 1);
    gap.write(0xB0, 0x2A);
    steady.render(a.data() + 1000, 2000);
    blip.render(b.data() + 1000, 2000);
    gap.render(c.data() + 1001, 1999);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);  // one sample apart: a new note, from phase 0
}

TEST(Opl2, EnvelopeDecayAndSustain) {
    // Attack 15, decay 4, sustain level 4 (12 dB): a sustained tone settles
    // 12 dB down; with the decaying type it keeps falling at the release rate.
    for (bool sustained : {true, false}) {
        fresh();
        fm_write(0x01, 0x20);
        fm_write(0x23, sustained ? 0x21 : 0x01);
        fm_write(0x63, 0xF4);
        fm_write(0x83, 0x46);
        fm_write(0x20, 0x01);
        fm_write(0x40, 0x3F);
        fm_write(0x60, 0x00);  // modulator quiet
        fm_write(0xC0, 0x01);
        key_on(577, 4);
        listen(1500);
        std::vector<int16_t> s = listen(200);
        double db = 20 * std::log10(*std::max_element(s.begin(), s.end()) / 4084.0);
        if (sustained)
            EXPECT_NEAR(db, -12.0, 0.5);
        else
            EXPECT_LT(db, -40);
    }
}

TEST(Opl2, AttackTimesFollowTheRate) {
    // Time from key-on to full level at 1455 Hz, block 1 (no rate key
    // scaling): the chip's times at 3.579545 MHz.
    struct Case {
        int ar;
        double ms;
    } cases[] = {{1, 2842}, {4, 355.3}, {8, 22.3}, {10, 5.63}};
    for (const Case& c : cases) {
        fresh();
        fm_write(0x23, 0x2F);
        fm_write(0x63, c.ar << 4);
        fm_write(0x83, 0x0F);
        fm_write(0xC0, 0x01);
        key_on(1023, 1);
        std::vector<int16_t> s = listen(c.ms * 1.2 + 5);  // from the key-on
        auto full = std::find_if(s.begin(), s.end(), [](int16_t v) { return std::abs(v) >= 4060; });
        ASSERT_NE(full, s.end()) << "attack " << c.ar;
        double ms = double(full - s.begin()) * 1000 / pc::sound::RATE;
        EXPECT_NEAR(ms, c.ms, c.ms * 0.03 + 0.75) << "attack " << c.ar;
    }
}

TEST(Opl2, KeyScaleLevelAttenuatesHighNotes) {
    // Block 7, F-number 0x3C0: the full key scale is 42 dB; register values
    // 1 and 2 give a half and a quarter of it.
    // Units of 1/32 octave: 224 is 42.1 dB (nominally 42).
    struct Case {
        int ksl;
        int units;
    } cases[] = {{0, 0}, {1, 112}, {2, 56}, {3, 224}};
    const double hz = 960 * 128 * 2.0 / 2 * pc::sound::RATE / (1 << 20);
    double full = 0;
    for (const Case& c : cases) {
        fresh();
        fm_write(0x23, 0x21);
        fm_write(0x43, c.ksl << 6);
        fm_write(0x63, 0xF0);
        fm_write(0xC0, 0x01);
        key_on(0x3C0, 7);
        double a = amplitude(listen(100), hz);
        if (c.ksl == 0) full = a;
        EXPECT_NEAR(20 * std::log10(a / full), -c.units * 20 * std::log10(2.0) / 32, 0.05)
            << "key scale level " << c.ksl;
    }
}

TEST(Opl2, TremoloAndVibratoDepths) {
    // Tremolo peaks at 26 units (deep) or 6; vibrato moves F-number 577 by
    // 4 (deep, 12 cents) or 2.
    struct Case {
        int op_bits, bd;
        int am_units, fnum_swing;
    } cases[] = {{0x80, 0x80, 26, 0}, {0x80, 0x00, 6, 0}, {0x40, 0x40, 0, 4}, {0x40, 0x00, 0, 2}};
    for (const Case& c : cases) {
        fresh();
        fm_write(0xBD, c.bd);
        fm_write(0x23, 0x21 | c.op_bits);
        fm_write(0x63, 0xF0);
        fm_write(0xC0, 0x01);
        key_on(577, 4);
        std::vector<int16_t> s = listen(600);
        double lo = 1e9, hi = 0;
        if (c.am_units) {
            // Peaks of whole periods (114 samples) over more than a tremolo cycle.
            for (size_t at = 0; at + 114 <= s.size(); at += 114) {
                double peak = *std::max_element(s.begin() + long(at), s.begin() + long(at + 114));
                lo = std::min(lo, peak);
                hi = std::max(hi, peak);
            }
            EXPECT_NEAR(20 * std::log10(hi / lo), c.am_units * 20 * std::log10(2.0) / 32, 0.1)
                << "BD " << c.bd;
            continue;
        }
        // The vibrato stands still for 1024 samples of the chip's count.
        size_t start = size_t(pc::sound::samples_at(pc::clock::now()) - s.size());
        for (size_t at = (1024 - start % 1024) % 1024; at + 1024 <= s.size(); at += 1024) {
            double f = frequency(std::vector<int16_t>(s.begin() + long(at), s.begin() + long(at + 1024)));
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
        EXPECT_NEAR(hi / lo, (577.0 + c.fnum_swing) / (577.0 - c.fnum_swing), 0.0015) << "BD " << c.bd;
    }
}

TEST(Opl2, FeedbackAndFmAddHarmonics) {
    struct Case {
        int fb_con;
        bool harmonics;
    } cases[] = {{0x01, false}, {0x07, true}, {0x00, true}};
    for (const Case& c : cases) {
        fresh();
        generator_voice();
        fm_write(0xC0, c.fb_con);
        key_on(577, 2);
        std::vector<int16_t> s = listen(200);
        double second = amplitude(s, 2 * GENERATOR_HZ), first = amplitude(s, GENERATOR_HZ);
        EXPECT_EQ(second / first > 0.05, c.harmonics) << "register C0 = " << c.fb_con;
    }
}

TEST(Opl2, RomTablesAndPhaseStep) {
    EXPECT_EQ(pc::opl2::log_sin(0), 2137);
    EXPECT_EQ(pc::opl2::log_sin(85), 255);
    EXPECT_EQ(pc::opl2::log_sin(255), 0);
    EXPECT_EQ(pc::opl2::exp_rom(0), 0);
    EXPECT_EQ(pc::opl2::exp_rom(255), 1018);
    struct Case {
        unsigned fnum, block, mult;
        uint32_t inc;
    } cases[] = {{577, 2, 4, 4616}, {577, 0, 1, 288}, {577, 4, 0, 2308}, {1023, 7, 15, 982080}};
    for (const Case& c : cases) EXPECT_EQ(pc::opl2::phase_step(c.fnum, c.block, c.mult), c.inc);
}

}  // namespace
