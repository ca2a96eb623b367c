// The chip driven directly, sample by sample, and the facts the tests hold
// it to: the ROM formulas, the DAC's format and the level a peak carries.
#pragma once
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "pc/bus/opl2/opl2.h"

namespace opl2_probe {

struct Chip {
    pc::opl2::Chip chip;
    std::vector<int16_t> out;
    void set(std::initializer_list<std::pair<int, int>> regs) {
        for (auto [r, v] : regs) chip.write(uint8_t(r), uint8_t(v));
    }
    // Renders up to sample position at (from reset).
    void to(uint64_t at) {
        size_t from = out.size();
        out.resize(size_t(at));
        if (at > from) chip.render(out.data() + from, size_t(at) - from);
    }
};

// The DAC's floating-point format on a 16-bit sum.
inline int dac(int v) {
    v = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
    unsigned u = unsigned(v < 0 ? ~v : v);
    int bits = 0;
    while (u >> bits) ++bits;
    int shift = bits > 9 ? bits - 9 : 0;
    return (v >> shift) * (1 << shift);
}

// An operator's magnitude at total attenuation a (1/256 octave).
inline int magnitude(int a) {
    int ex = int(std::floor((std::exp2(((~a) & 0xFF) / 256.0) - 1) * 1024 + 0.5));
    return (a >> 8) > 12 ? 0 : ((ex + 1024) << 1) >> (a >> 8);
}

// A carrier at a quarter of the sample rate: F-number 512, block 7,
// multiple 4 step its phase by 256 a sample, so every second sample after
// the key-on is a peak of the sine (log-sin 0) and carries the attenuation
// alone. Rate key scaling without KSR is block / 2 = 3.
constexpr int QUARTER_FNUM = 512, QUARTER_BLOCK = 7, QUARTER_MULT = 4, QUARTER_KS = 3;

// The attenuation (1/32 octave units, 0..511) a peak sample v carries: the
// lowest that sounds as v, or -1 when none does.
inline int attenuation_of(int v) {
    static std::vector<int16_t> by_value;
    if (by_value.empty()) {
        by_value.assign(65536, -1);
        for (int e = 511; e >= 0; --e) {
            by_value[size_t(dac(magnitude(8 * e)) + 32768)] = int16_t(e);
            by_value[size_t(dac(-magnitude(8 * e) - 1) + 32768)] = int16_t(e);
        }
    }
    return v < -32768 || v > 32767 ? -1 : by_value[size_t(v + 32768)];
}
// True when attenuations e - 1 and e sound differently at a peak.
inline bool distinct_at(int e) { return dac(magnitude(8 * e)) != dac(magnitude(8 * (e - 1))); }

}  // namespace opl2_probe
