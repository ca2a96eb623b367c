// The chip's output is a function of its register writes and their sample
// instants alone: random register programs played in one piece, and again
// rendered in random pieces with writes that change nothing added between.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pc/bus/opl2/opl2.h"

namespace {

struct Write {
    uint64_t sample;
    uint8_t reg, value;
};

const uint8_t OPERATOR_OFFSETS[18] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};

// A random program of n samples: voices with vibrato, tremolo, slow and
// zero attacks, feedback, rhythm mode, timers and CSM, keyed on and off at
// random instants.
std::vector<Write> random_program(std::mt19937& rng, uint64_t n) {
    auto pick = [&](int below) { return int(rng() % unsigned(below)); };
    std::vector<Write> w;
    auto put = [&](uint64_t at, int reg, int value) { w.push_back({at, uint8_t(reg), uint8_t(value)}); };
    put(0, 0x01, pick(4) ? 0x20 : 0x00);
    put(0, 0xBD, pick(256) & 0xC0);
    put(0, 0x08, pick(2) ? 0x40 : 0x00);
    for (int o : OPERATOR_OFFSETS) {
        put(0, 0x20 + o, (pick(256) & 0xF0) | pick(16) | (pick(2) ? 0x40 : 0));
        put(0, 0x40 + o, pick(256) & (pick(2) ? 0xFF : 0xC7));
        put(0, 0x60 + o, pick(3) ? pick(256) : pick(4) << 4 | pick(16));
        put(0, 0x80 + o, pick(256));
        put(0, 0xE0 + o, pick(4));
    }
    for (int c = 0; c < 9; ++c) {
        put(0, 0xC0 + c, pick(16));
        put(0, 0xA0 + c, pick(256));
    }
    const int events = 20 + pick(60);
    for (int i = 0; i < events; ++i) {
        const uint64_t at = 1 + rng() % (n - 1);
        const int c = pick(9);
        switch (pick(8)) {
            case 0:
            case 1:
            case 2: put(at, 0xB0 + c, pick(256)); break;  // key on or off, new block
            case 3: put(at, 0xBD, pick(256)); break;      // rhythm, percussion keys, depths
            case 4: put(at, 0xA0 + c, pick(256)); break;
            case 5: put(at, 0x20 + OPERATOR_OFFSETS[pick(18)] + 0x20 * pick(4), pick(256)); break;
            case 6: put(at, 0xC0 + c, pick(16)); break;
            default: {
                const int timer[][2] = {
                    {0x02, pick(256)}, {0x02, 0xF0 | pick(16)},       {0x04, 0x01},     {0x04, 0x80},
                    {0x04, pick(256)}, {0x08, 0x80 | (pick(2) << 6)}, {0x08, pick(256)}};
                const auto& t = timer[pick(7)];
                put(at, t[0], t[1]);
            }
        }
    }
    std::stable_sort(w.begin(), w.end(), [](const Write& a, const Write& b) { return a.sample < b.sample; });
    return w;
}

// Plays the writes, each before its sample's render, in renders of at most
// 4096 samples (splits: also at each of those sample instants).
std::vector<int16_t> play(const std::vector<Write>& writes, uint64_t n,
                          const std::vector<uint64_t>& splits = {}) {
    pc::opl2::Chip chip;
    std::vector<int16_t> out(n);
    std::vector<uint64_t> stops = splits;
    for (const Write& w : writes) stops.push_back(w.sample);
    stops.push_back(n);
    std::sort(stops.begin(), stops.end());
    size_t next = 0;
    for (uint64_t stop : stops) {
        while (chip.samples() < stop) {
            size_t len = size_t(std::min<uint64_t>(stop - chip.samples(), 4096));
            chip.render(out.data() + chip.samples(), len);
        }
        while (next < writes.size() && writes[next].sample == stop) {
            chip.write(writes[next].reg, writes[next].value);
            ++next;
        }
    }
    return out;
}

// The program with writes added that leave every register as it stands: a
// register rewritten with the value it holds (a waveform only while the
// select enable is on), 04 = 80 (the interrupt reset, which touches only
// the status) and waveform writes while the select enable is off.
std::vector<Write> with_no_op_writes(std::mt19937& rng, const std::vector<Write>& program, uint64_t n) {
    std::vector<Write> out;
    uint8_t held[256] = {};
    uint8_t wave[256] = {};
    bool wse = false;
    std::vector<uint64_t> at;
    for (int i = 0; i < 200; ++i) at.push_back(rng() % n);
    std::sort(at.begin(), at.end());
    size_t a = 0;
    auto rewrite = [&](uint64_t sample) {
        const uint8_t regs[] = {0x01, 0x02, 0x04, 0x08, 0xBD, 0xA3, 0xB3, 0xB7, 0xC8, 0x23, 0x48, 0x75, 0x91};
        uint8_t reg = regs[rng() % sizeof regs];
        switch (rng() % 4) {
            case 0: out.push_back({sample, 0x04, 0x80}); break;
            case 1: {
                uint8_t e = uint8_t(0xE0 + OPERATOR_OFFSETS[rng() % 18]);
                out.push_back({sample, e, wse ? wave[e] : uint8_t(rng())});
                break;
            }
            default: out.push_back({sample, reg, held[reg]}); break;
        }
    };
    for (const Write& w : program) {
        // Before the program's writes of a sample, or after them.
        while (a < at.size() && at[a] <= w.sample) {
            if (at[a] == w.sample && rng() % 2) break;
            rewrite(at[a++]);
        }
        out.push_back(w);
        // 04 with bit 7 set leaves the other bits as they were.
        if (!(w.reg == 0x04 && (w.value & 0x80))) held[w.reg] = w.value;
        if (w.reg == 0x01) wse = w.value & 0x20;
        if (w.reg >= 0xE0 && wse) wave[w.reg] = w.value & 3;
    }
    for (; a < at.size(); ++a) rewrite(at[a]);
    return out;
}

TEST(Opl2Split, RandomProgramsSoundTheSameHoweverTheyAreRendered) {
    std::mt19937 rng(20261231);
    int sounding = 0;
    for (int program = 0; program < 300; ++program) {
        const uint64_t n = 5000 + rng() % 20000;
        const std::vector<Write> writes = random_program(rng, n);
        const std::vector<int16_t> whole = play(writes, n);
        sounding += std::count_if(whole.begin(), whole.end(), [](int16_t v) { return v != 0; }) > 1000;
        std::vector<uint64_t> splits;
        for (uint64_t t = 0; t < n; t += 1 + rng() % (rng() % 2 ? 8 : 1500)) splits.push_back(t);
        const std::vector<int16_t> split = play(writes, n, splits);
        const std::vector<int16_t> rewritten = play(with_no_op_writes(rng, writes, n), n, splits);
        for (const auto* other : {&split, &rewritten}) {
            auto [ours, theirs] = std::mismatch(whole.begin(), whole.end(), other->begin());
            EXPECT_TRUE(ours == whole.end())
                << "program " << program << (other == &split ? " split" : " rewritten")
                << ": first difference at sample " << (ours - whole.begin());
        }
    }
    EXPECT_GT(sounding, 150) << "programs that sound";
}

}  // namespace
