// The chip's sample loop: the generator's voice on one channel, and all
// nine channels keyed (goals: 40 and 10 million samples a second).
#include <benchmark/benchmark.h>

#include <vector>

#include "pc/bus/opl2/opl2.h"

namespace {

// Measures how fast the chip model renders samples with one or nine channels sounding. Voices are
// programmed purely through register writes, then 4096-sample blocks are rendered repeatedly into
// one buffer. The default-voice case has its own setup and also writes the key registers inside
// the timed loop, while the other three share render.
void generator_voice(pc::opl2::Chip& chip, int channels) {
    chip.write(0x01, 0x20);
    // Offset of each channel's first operator; the second sits 3 higher. Channel 3 has offset 8,
    // so its pair is 0x28 and 0x2B.
    const int offsets[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    for (int c = 0; c < channels; ++c) {
        int m = offsets[c];
        const int regs[][2] = {{0x20, 0x24}, {0x23, 0x24}, {0x40, 0x00}, {0x43, 0x00}, {0x60, 0xF0},
                               {0x63, 0xF0}, {0x80, 0x0F}, {0x83, 0x0F}, {0xE0, 0x00}, {0xE3, 0x00}};
        for (auto& r : regs) chip.write(uint8_t(r[0] + m), uint8_t(r[1]));
        chip.write(uint8_t(0xC0 + c), 0x01);
        // The frequency number is split over two registers. Channel 0 has 577 = 0x241: 0x41 goes
        // to 0xA0, and the top bits 2 join key-on 0x20 and block 2 (0x08) to give 0x2A in 0xB0.
        int fnum = 577 + 40 * c;
        chip.write(uint8_t(0xA0 + c), uint8_t(fnum));
        chip.write(uint8_t(0xB0 + c), uint8_t(0x20 | (2 << 2) | (fnum >> 8)));
    }
}

void render(benchmark::State& state, int channels, bool fm) {
    pc::opl2::Chip chip;
    generator_voice(chip, channels);
    // Replaces the 0x01 written by generator_voice: clearing bit 0 makes the first operator
    // modulate the second, and 0x06 sets feedback 3.
    if (fm)
        for (int c = 0; c < channels; ++c) chip.write(uint8_t(0xC0 + c), 0x06);
    std::vector<int16_t> out(4096);
    for (auto _ : state) {
        chip.render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    // Items are samples, so the reported rate compares directly with the goals.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// The driver's default voice: decaying envelopes, FM, key scaling; each
// block re-keys so that the envelopes keep moving.
void BM_NineChannelsDefaultVoice(benchmark::State& state) {
    pc::opl2::Chip chip;
    const int offsets[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    chip.write(0x01, 0x20);
    for (int c = 0; c < 9; ++c) {
        const int regs[][2] = {{0x20, 0x01}, {0x23, 0x11}, {0x40, 0x4F}, {0x43, 0x00}, {0x60, 0xF1},
                               {0x63, 0xF2}, {0x80, 0x53}, {0x83, 0x74}};
        for (auto& r : regs) chip.write(uint8_t(r[0] + offsets[c]), uint8_t(r[1]));
        chip.write(uint8_t(0xA0 + c), 0x41);
    }
    std::vector<int16_t> out(4096);
    for (auto _ : state) {
        for (int c = 0; c < 9; ++c) chip.write(uint8_t(0xB0 + c), 0x2A);
        chip.render(out.data(), out.size());
        for (int c = 0; c < 9; ++c) chip.write(uint8_t(0xB0 + c), 0x0A);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_GeneratorVoiceOneChannel(benchmark::State& s) { render(s, 1, false); }
void BM_NineChannelsKeyed(benchmark::State& s) { render(s, 9, false); }
void BM_NineChannelsFmFeedback(benchmark::State& s) { render(s, 9, true); }

}  // namespace

BENCHMARK(BM_GeneratorVoiceOneChannel);
BENCHMARK(BM_NineChannelsKeyed);
BENCHMARK(BM_NineChannelsFmFeedback);
BENCHMARK(BM_NineChannelsDefaultVoice);
