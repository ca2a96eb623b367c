// The whole sound path per output sample: chip, speaker, loopback through
// the card's filters and a three-stage DUT (goal: at most 25 % more than
// without the loopback).
#include <benchmark/benchmark.h>

#include <string>

#include "pc/bus/bus_devices.h"
#include "pc/machine.h"

namespace {

void fm(int reg, int value) {
    pc::bus::out(0x388, uint8_t(reg));
    pc::bus::out(0x389, uint8_t(value));
}

void run(benchmark::State& state, const char* input, const char* dut) {
    pc::set_host(nullptr);
    pc::Settings s;
    s.headless = true;
    s.input = input;
    s.dut = dut;
    std::string error;
    if (!pc::bus::configure(s, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    fm(0x01, 0x20);
    const int regs[][2] = {{0x20, 0x24}, {0x23, 0x24}, {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x0F},
                           {0x83, 0x0F}, {0xC0, 0x01}, {0xA0, 0x41}, {0xB0, 0x2A}};
    for (auto& r : regs) fm(r[0], r[1]);
    const uint64_t step_us = 100000;  // 4971 samples per iteration
    for (auto _ : state) {
        pc::clock::advance(step_us);
        pc::sound::render_until(pc::clock::now());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(step_us * pc::sound::RATE / 1000000));
}

void BM_ChipOnly(benchmark::State& s) { run(s, "silence", ""); }
void BM_LoopbackThreeStageDut(benchmark::State& s) {
    run(s, "loopback", "highpass:100,peak:1000:6:2,lowpass:5000");
}

}  // namespace

BENCHMARK(BM_ChipOnly);
BENCHMARK(BM_LoopbackThreeStageDut);
