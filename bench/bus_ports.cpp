// The port bus under the FM driver's register writes (44 accesses each)
// and the DSP's sample loop, with the loopback behind it.
#include <benchmark/benchmark.h>

#include <string>

#include "pc/bus/bus_devices.h"
#include "pc/machine.h"
#include "ports.h"

namespace {

void setup(const char* input) {
    pc::set_host(nullptr);
    pc::Settings s;
    s.headless = true;
    s.input = input;
    std::string error;
    pc::bus::configure(s, error);
}

void BM_FmRegisterWrite(benchmark::State& state) {
    setup("silence");
    int v = 0;
    for (auto _ : state) {
        outportb(0x388, 0xA0);
        for (int i = 0; i < 7; ++i) inportb(0x388);
        outportb(0x389, uint8_t(v++));
        for (int i = 0; i < 35; ++i) inportb(0x389);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_DspSampleLoopback(benchmark::State& state) {
    setup("loopback");
    for (auto _ : state) {
        while (inportb(0x22C) & 0x80) {}
        outportb(0x22C, 0x20);
        while (!(inportb(0x22E) & 0x80)) {}
        benchmark::DoNotOptimize(inportb(0x22A));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_FmRegisterWrite);
BENCHMARK(BM_DspSampleLoopback);
