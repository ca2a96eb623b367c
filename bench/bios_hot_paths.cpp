// The run time's hot paths: the event loop's idle poll pair, a key through
// the buffer, and the heap's allocation with its guard check.
#include <benchmark/benchmark.h>

#include "bios.h"
#include "conio.h"
#include "dos.h"
#include "pc/bios/services.h"
#include "pc/machine.h"

namespace {

void BM_IdlePollPair(benchmark::State& state) {
    pc::set_host(nullptr);
    pc::mouse::reset(true);
    REGS r{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(kbhit());
        r.x.ax = 3;
        int86(0x33, &r, &r);
        benchmark::DoNotOptimize(r.x.cx);
    }
}
BENCHMARK(BM_IdlePollPair);

void BM_KeyThroughBuffer(benchmark::State& state) {
    pc::set_host(nullptr);
    pc::keyboard::reset();
    for (auto _ : state) {
        pc::keyboard::push(0x3B00);
        benchmark::DoNotOptimize(getch());
        benchmark::DoNotOptimize(getch());
    }
}
BENCHMARK(BM_KeyThroughBuffer);

// A save-under image's worth of bands (8 x 19 KB), then the toolkit's check.
void BM_HeapBandsAndCheck(benchmark::State& state) {
    pc::heap::reset(8ul << 20);
    void* bands[8];
    for (auto _ : state) {
        for (void*& b : bands) b = farmalloc(19206);
        benchmark::DoNotOptimize(heapcheck());
        for (void* b : bands) farfree(b);
    }
}
BENCHMARK(BM_HeapBandsAndCheck);

}  // namespace
