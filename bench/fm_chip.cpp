// The chip's sample loop: the generator's voice on one channel, all nine
// channels keyed, rhythm mode with six melodic channels and the five
// percussion voices (goals: 40, 10 and 10 million samples a second), and
// nine channels of feedback 7 whose envelopes keep moving.
#include <benchmark/benchmark.h>

#include <vector>

#include "pc/bus/opl2/opl2.h"

namespace {

void generator_voice(pc::opl2::Chip& chip, int channels) {
    chip.write(0x01, 0x20);
    const int offsets[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    for (int c = 0; c < channels; ++c) {
        int m = offsets[c];
        const int regs[][2] = {{0x20, 0x24}, {0x23, 0x24}, {0x40, 0x00}, {0x43, 0x00}, {0x60, 0xF0},
                               {0x63, 0xF0}, {0x80, 0x0F}, {0x83, 0x0F}, {0xE0, 0x00}, {0xE3, 0x00}};
        for (auto& r : regs) chip.write(uint8_t(r[0] + m), uint8_t(r[1]));
        chip.write(uint8_t(0xC0 + c), 0x01);
        int fnum = 577 + 40 * c;
        chip.write(uint8_t(0xA0 + c), uint8_t(fnum));
        chip.write(uint8_t(0xB0 + c), uint8_t(0x20 | (2 << 2) | (fnum >> 8)));
    }
}

void render(benchmark::State& state, int channels, bool fm) {
    pc::opl2::Chip chip;
    generator_voice(chip, channels);
    if (fm)
        for (int c = 0; c < channels; ++c) chip.write(uint8_t(0xC0 + c), 0x06);
    std::vector<int16_t> out(4096);
    for (auto _ : state) {
        chip.render(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// The driver's default voice: decaying envelopes, FM, key scaling; each
// block re-keys (one sample after the key-off, or the chip never sees the
// gap) so that the envelopes keep moving.
void nine_channels_moving(benchmark::State& state, uint8_t fb_con) {
    pc::opl2::Chip chip;
    const int offsets[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    chip.write(0x01, 0x20);
    for (int c = 0; c < 9; ++c) {
        const int regs[][2] = {{0x20, 0x01}, {0x23, 0x11}, {0x40, 0x4F}, {0x43, 0x00},
                               {0x60, 0xF1}, {0x63, 0xF2}, {0x80, 0x53}, {0x83, 0x74}};
        for (auto& r : regs) chip.write(uint8_t(r[0] + offsets[c]), uint8_t(r[1]));
        chip.write(uint8_t(0xA0 + c), 0x41);
        chip.write(uint8_t(0xC0 + c), fb_con);
    }
    std::vector<int16_t> out(4096);
    for (auto _ : state) {
        for (int c = 0; c < 9; ++c) chip.write(uint8_t(0xB0 + c), 0x2A);
        chip.render(out.data(), out.size());
        for (int c = 0; c < 9; ++c) chip.write(uint8_t(0xB0 + c), 0x0A);
        chip.render(out.data(), 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_NineChannelsDefaultVoice(benchmark::State& s) { nine_channels_moving(s, 0x00); }
// The same with feedback 7 on every modulator: each sample's modulator
// waits on the two before it.
void BM_NineChannelsFeedback7Moving(benchmark::State& s) { nine_channels_moving(s, 0x0E); }

// Six channels of the generator's voice and the five percussion voices,
// re-keyed every block as a drum pattern would.
void BM_RhythmModeNineChannels(benchmark::State& state) {
    pc::opl2::Chip chip;
    generator_voice(chip, 6);
    const int regs[][2] = {{0x30, 0x20}, {0x33, 0x20}, {0x50, 0x0B}, {0x53, 0x00}, {0x70, 0xF8}, {0x73, 0xF6},
                           {0x90, 0x2F}, {0x93, 0x2F}, {0xC6, 0x08}, {0xA6, 0x58}, {0xB6, 0x09}, {0x31, 0x21},
                           {0x34, 0x21}, {0x51, 0x00}, {0x54, 0x00}, {0x71, 0xF7}, {0x74, 0xF7}, {0x91, 0x2F},
                           {0x94, 0x2F}, {0xC7, 0x00}, {0xA7, 0x57}, {0xB7, 0x0A}, {0x32, 0x22}, {0x35, 0x21},
                           {0x52, 0x00}, {0x55, 0x00}, {0x72, 0xF6}, {0x75, 0xF6}, {0x92, 0x2F}, {0x95, 0x2F},
                           {0xC8, 0x00}, {0xA8, 0x01}, {0xB8, 0x0B}};
    for (auto& r : regs) chip.write(uint8_t(r[0]), uint8_t(r[1]));
    std::vector<int16_t> out(4096);
    for (auto _ : state) {
        chip.write(0xBD, 0x3F);
        chip.render(out.data(), out.size());
        chip.write(0xBD, 0x20);
        chip.render(out.data(), 1);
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
BENCHMARK(BM_NineChannelsFeedback7Moving);
BENCHMARK(BM_RhythmModeNineChannels);
