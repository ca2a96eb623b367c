// Rhythm mode (five percussion voices from channels 7-9) and CSM mode
// (timer 1 keying every channel), against the chip's facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>

#include "bus_test.h"
#include "opl2_probe.h"

using namespace opl2_probe;

namespace {

enum { HH = 0x01, TC = 0x02, TOM = 0x04, SD = 0x08, BD = 0x10 };

int log_sin(int q) { return int(std::floor(-std::log2(std::sin((q + 0.5) * M_PI / 512)) * 256 + 0.5)); }

// Channels 7-9 as percussion voices: sine, attack 15, sustained at 0 dB
// (decay 0), release 15, total level tl; the bass drum's operators
// additive (its carrier alone heard, unmodulated) at F-number 0x258 block
// 2 multiple 1, channel 8 at 0x1D7 block 3, channel 9 at 0x301 block 2
// with the tom-tom at multiple 2.
Chip drums(int tl = 0) {
    Chip c;
    c.set({{0x01, 0x20}});
    for (int o : {0x10, 0x13, 0x11, 0x14, 0x12, 0x15}) {
        c.set({{0x20 + o, 0x21}, {0x40 + o, tl}, {0x60 + o, 0xF0}, {0x80 + o, 0x0F}});
    }
    c.set({{0x32, 0x22},
           {0xC6, 0x01},
           {0xC7, 0x00},
           {0xC8, 0x00},
           {0xA6, 0x58},
           {0xB6, 0x0A},
           {0xA7, 0xD7},
           {0xB7, 0x0D},
           {0xA8, 0x01},
           {0xB8, 0x0B},
           {0xBD, 0x20}});
    return c;
}

const double BD_HZ = 0x258 * 4 * 49716.0 / (1 << 20);       // 113.8 Hz
const double TOM_HZ = 0x301 * 4 * 2 * 49716.0 / (1 << 20);  // 291.8 Hz

// Power in eight equal bands from 0 to half the rate, in dB.
std::vector<double> band_db(const std::vector<int16_t>& s, size_t from, size_t n) {
    std::vector<double> band(8, 1e-9);
    for (size_t k = 1; k < n / 2; ++k) {
        std::complex<double> acc = 0;
        for (size_t i = 0; i < n; ++i)
            acc += double(s[from + i]) * std::polar(1.0, -2 * M_PI * double(k * i) / double(n));
        band[k * 16 / n] += std::norm(acc);
    }
    for (double& b : band) b = 10 * std::log10(b);
    return band;
}

TEST(Opl2Rhythm, EachPercussionVoiceAloneAndAllTogether) {
    // Peaks at twice an operator's level, at the phases the voice can take:
    // bass drum and tom-tom any (sine), snare 0x100 / 0x300 (full), hi-hat
    // 0xD0 (log-sin 208), top cymbal 0x80 (log-sin 128).
    struct Case {
        int bit;
        const char* name;
        int q;
        double hz;
        bool noise;
    } cases[] = {{BD, "bass drum", 255, BD_HZ, false},
                 {TOM, "tom-tom", 255, TOM_HZ, false},
                 {SD, "snare drum", 255, 0, true},
                 {HH, "hi-hat", 208, 0, true},
                 {TC, "top cymbal", 128, 0, false}};
    const uint64_t on = 1001, off = 9001, end = 11001;
    std::vector<int> sum(end, 0);
    for (const Case& v : cases) {
        Chip c = drums();
        c.to(on);
        c.set({{0xBD, 0x20 | v.bit}});
        c.to(off);
        c.set({{0xBD, 0x20}});
        c.to(end);
        const std::vector<int16_t>& s = c.out;
        EXPECT_TRUE(std::all_of(s.begin(), s.begin() + long(on), [](int16_t x) { return x == 0; })) << v.name;
        // The key-on sample is made in the attack from level 511: 0, or -1
        // (doubled) on the negative half-wave.
        EXPECT_TRUE(s[on] == 0 || s[on] == -2) << v.name << ": " << s[on];
        EXPECT_TRUE(std::any_of(s.begin() + long(on) + 1, s.begin() + long(on) + 40,
                                [](int16_t x) { return x != 0; }))
            << v.name << " sounds at once";
        auto [lo, hi] = std::minmax_element(s.begin() + long(on), s.begin() + long(off));
        int m = magnitude(log_sin(v.q));
        EXPECT_EQ(*hi, dac(2 * m)) << v.name;
        EXPECT_EQ(*lo, dac(-2 * m - 2)) << v.name;
        // Release 15: 126 samples to off, then silence.
        EXPECT_TRUE(std::all_of(s.begin() + long(off) + 130, s.end(), [](int16_t x) { return x == 0; }))
            << v.name;
        if (v.hz > 0) {
            std::vector<int16_t> held(s.begin() + long(on) + 100, s.begin() + long(off));
            EXPECT_NEAR(bus_test::frequency(held), v.hz, 0.001) << v.name;
        }
        std::vector<double> b = band_db(s, on + 100, 2048);
        auto [bl, bh] = std::minmax_element(b.begin(), b.end());
        if (v.noise) {
            EXPECT_GT(*bl, *bh - 12) << v.name << ": the noise fills the whole band";
        }
        if (v.hz > 0) {
            EXPECT_LT(*bl, *bh - 25) << v.name << ": a tone, not noise";
        }
    }
    // Together at -6 dB each (no clipping): the sum of each alone, to within
    // the DAC's rounding. A key-on restarts an operator's phase, and the
    // hi-hat, snare and cymbal share phase bits: so "alone" keys all five,
    // the others with attack 0, which leaves them at 0 or -1 (level 511 in
    // their attack).
    const int op_of[5] = {0x13, 0x12, 0x14, 0x11, 0x15};  // BD carrier, TOM, SD, HH, TC
    std::vector<int> alone(end, 0);
    for (size_t heard = 0; heard < 5; ++heard) {
        Chip c = drums(8);
        for (size_t other = 0; other < 5; ++other)
            if (other != heard) c.set({{0x60 + op_of[other], 0x00}});
        c.to(on);
        c.set({{0xBD, 0x3F}});
        c.to(end);
        for (size_t i = 0; i < end; ++i) alone[i] += c.out[i];
    }
    Chip all = drums(8);
    all.to(on);
    all.set({{0xBD, 0x3F}});
    all.to(end);
    int worst = 0;
    for (size_t i = 0; i < end; ++i) worst = std::max(worst, std::abs(all.out[i] - alone[i]));
    EXPECT_LE(worst, 5 * 8 + 64);
    EXPECT_GT(*std::max_element(all.out.begin(), all.out.end()), 8000);
}

TEST(Opl2Rhythm, PercussionBitsNeedRhythmModeAndLeaveMelodicChannels) {
    // Without bit 5 the percussion bits key nothing; with it the bass drum's
    // channel is keyed by bit 4, and keying channel 7 through B6 keys it too.
    Chip c = drums();
    c.set({{0xBD, 0x1F}});
    c.to(3000);
    EXPECT_TRUE(std::all_of(c.out.begin(), c.out.end(), [](int16_t x) { return x == 0; }));
    Chip b = drums();
    b.set({{0x50, 0x3F}, {0xBD, 0x20}, {0xB6, 0x2A}});
    b.to(3000);
    EXPECT_EQ(*std::max_element(b.out.begin(), b.out.end()), dac(2 * 4084));  // the bass drum, doubled
    // Rhythm off again: channel 7 melodic, its carrier at single level
    // (the modulator, 47 dB down, adds a little).
    b.set({{0xBD, 0x00}});
    b.to(6000);
    std::vector<int16_t> melodic(b.out.begin() + 3000, b.out.end());
    EXPECT_NEAR(*std::max_element(melodic.begin(), melodic.end()), 4084, 40);
}

TEST(Opl2Rhythm, OnlyTheBassDrumTakesItsChannelsFeedback) {
    // Feedback 7 on channels 7, 8 and 9 against none: the hi-hat and the
    // tom-tom are single operators without feedback and sound the same; the
    // bass drum (here in FM) keeps its channel's.
    struct Case {
        const char* name;
        int bit, reg;
        bool changes;
    } cases[] = {{"hi-hat", HH, 0xC7, false}, {"tom-tom", TOM, 0xC8, false}, {"bass drum", BD, 0xC6, true}};
    for (const Case& v : cases) {
        std::vector<int16_t> out[2];
        for (int fb : {0, 1}) {
            Chip c = drums();
            c.set({{v.reg, fb ? 0x0E : 0x00}, {0xBD, 0x20 | v.bit}});
            c.to(4000);
            out[fb] = c.out;
        }
        EXPECT_TRUE(std::any_of(out[0].begin(), out[0].end(), [](int16_t x) { return x != 0; })) << v.name;
        EXPECT_EQ(out[0] != out[1], v.changes) << v.name;
    }
}

TEST(Opl2Rhythm, NoiseRunsFromResetWhetherHeardOrNot) {
    // The noise register moves on in every sample since reset: rhythm mode
    // turned on late sounds as if it had been on all along.
    for (uint64_t late : {1000u, 123457u, 3000000u}) {
        Chip early = drums(), later = drums();
        later.set({{0xBD, 0x00}});
        later.to(late);
        later.set({{0xBD, 0x20}});
        early.to(late);
        for (Chip* c : {&early, &later}) {
            c->set({{0xBD, 0x20 | SD | HH}});
            c->to(late + 3000);
        }
        EXPECT_TRUE(
            std::equal(early.out.begin() + long(late), early.out.end(), later.out.begin() + long(late)))
            << "rhythm mode from sample " << late;
    }
}

TEST(Opl2Csm, EveryTimer1OverflowKeysABurst) {
    // Channel 1 (and channel 9) at attack 15, release 15, never keyed by
    // B0: with CSM each timer 1 overflow starts a burst that then releases,
    // every 4 x (256 - preset) samples. Without CSM the timer keys nothing.
    // Channel 9 alone bursts as well: every channel is keyed.
    for (int preset : {0x00, 0x80, 0xC0}) {
        for (int setup : {0, 1, 2}) {  // CSM on both channels, CSM on channel 9 alone, no CSM
            Chip c;
            c.set({{0x01, 0x20},
                   {0x23, 0x21},
                   {0x63, setup == 1 ? 0x00 : 0xF0},
                   {0x83, 0x0F},
                   {0x35, 0x21},
                   {0x75, 0xF0},
                   {0x95, 0x0F},
                   {0x43, 0x00},
                   {0x40, 0x3F},
                   {0x55, 0x10},
                   {0xC0, 0x01},
                   {0xC8, 0x01},
                   {0xA0, 0x41},
                   {0xB0, 0x0A},
                   {0xA8, 0x81},
                   {0xB8, 0x0E}});
            c.to(37);
            c.set({{0x08, setup == 2 ? 0x00 : 0x80}, {0x02, preset}, {0x04, 0x01}});
            const uint64_t period = 4 * (256 - uint64_t(preset));
            c.to(37 + 9 * period);
            std::vector<uint64_t> onsets;
            for (size_t i = 1; i < c.out.size(); ++i)
                if (c.out[i] != 0 && std::all_of(c.out.begin() + long(i > 30 ? i - 30 : 0),
                                                 c.out.begin() + long(i), [](int16_t x) { return x == 0; }))
                    onsets.push_back(i);
            const std::string what = "preset " + std::to_string(preset) + " setup " + std::to_string(setup);
            EXPECT_EQ(c.chip.status(c.chip.samples()) & 0xC0, 0xC0) << what << ": the timer flag rises too";
            if (setup == 2) {
                EXPECT_TRUE(onsets.empty()) << what;
                continue;
            }
            ASSERT_GE(onsets.size(), 8u) << what;
            EXPECT_LE(onsets[0], 37 + period + 8) << what;
            for (size_t i = 1; i < onsets.size(); ++i) EXPECT_EQ(onsets[i] - onsets[i - 1], period) << what;
        }
    }
}

TEST(Opl2Csm, TheOverflowsKeyOnStandsBesideTimerWritesOfItsSample) {
    // Timer 1 at preset FF overflows at sample 4 and keys the carrier
    // (attack 15, release 0: it holds once keyed). Writes of 02, 04 or 08 on
    // that sample come after the overflow: the key-on stands, also when the
    // write stops the timer or clears CSM, and the same write a sample later
    // sounds the same. CSM set on the overflow sample itself keys nothing.
    struct Case {
        int reg, value;
        bool keyed;
    } cases[] = {{0x04, 0x80, true}, {0x04, 0x00, true}, {0x02, 0xFF, true}, {0x02, 0x00, true},
                 {0x08, 0x80, true}, {0x08, 0x00, true}, {0x04, 0x01, true}};
    auto play = [](int csm, int reg, int value, uint64_t at) {
        Chip c;
        c.set({{0x01, 0x20},
               {0x23, 0x21},
               {0x43, 0x00},
               {0x63, 0xF0},
               {0x83, 0x00},
               {0xC0, 0x01},
               {0xA0, 0x41},
               {0xB0, 0x0A},
               {0x08, csm},
               {0x02, 0xFF},
               {0x04, 0x01}});
        c.to(at);
        c.set({{reg, value}});
        c.to(5);
        c.set({{0x04, 0x00}});  // one overflow only
        c.to(200);
        return c.out;
    };
    for (const Case& v : cases) {
        const std::string what = "register " + std::to_string(v.reg) + " = " + std::to_string(v.value);
        std::vector<int16_t> now = play(0x80, v.reg, v.value, 4), later = play(0x80, v.reg, v.value, 5);
        EXPECT_TRUE(std::all_of(now.begin(), now.begin() + 4, [](int16_t x) { return x == 0; })) << what;
        EXPECT_EQ(std::count(now.begin() + 5, now.end(), 0), 0) << what << ": keyed at sample 4";
        EXPECT_EQ(now, later) << what;
    }
    std::vector<int16_t> set_late = play(0x00, 0x08, 0x80, 4);
    EXPECT_EQ(std::count(set_late.begin(), set_late.end(), 0), long(set_late.size()));
}

}  // namespace
