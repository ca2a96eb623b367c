// The host's sound path: one second of chip output converted to common
// device rates, with a tone and with the idle chip's silence.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pc/host/sdl/resampler.h"

namespace {

constexpr int CHIP_RATE = 49716;

void convert_one_second(benchmark::State& state, bool tone) {
    const int out_rate = int(state.range(0));
    std::vector<int16_t> second(CHIP_RATE, 0);
    if (tone)
        for (size_t i = 0; i < second.size(); ++i)
            second[i] = int16_t(20000 * std::sin(2 * M_PI * 437.715 * double(i) / CHIP_RATE));
    const size_t block = CHIP_RATE / 500;  // the host's 2 ms service
    std::vector<float> out;
    pc::sdl::Resampler rs(CHIP_RATE, out_rate);
    for (auto _ : state) {
        for (size_t at = 0; at < second.size(); at += block) {
            out.clear();
            rs.push(second.data() + at, std::min(block, second.size() - at), out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetLabel("one second of sound per iteration");
}

void BM_ResampleTone(benchmark::State& s) { convert_one_second(s, true); }
void BM_ResampleSilence(benchmark::State& s) { convert_one_second(s, false); }

BENCHMARK(BM_ResampleTone)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleSilence)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace
