// Helpers of the bus tests: the FM driver's port protocol, sound capture
// through the host's pull interface, and measurements of a tone.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/bus/bus_devices.h"
#include "pc/machine.h"
#include "ports.h"
#include "support.h"

namespace bus_test {

// A fresh machine without a host: time 0, every device at power-on.
inline void fresh(const pc::Settings& s = pc::Settings{}) {
    pc::set_host(nullptr);
    std::string error;
    pc::bus::configure(s, error);
}

// The driver's register write: address, 7 status reads, data, 35 data-port reads.
inline void fm_write(int reg, int value) {
    outportb(0x388, uint8_t(reg));
    for (int i = 0; i < 7; ++i) inportb(0x388);
    outportb(0x389, uint8_t(value));
    for (int i = 0; i < 35; ++i) inportb(0x389);
}

// The generator's voice on channel 1: both operators multiple 4, sustained,
// attack 15, release 15, sine, both sounding; tl is the attenuation of both.
inline void generator_voice(int tl = 0, int ws = 0) {
    fm_write(0x01, 0x20);
    const int regs[][2] = {{0x20, 0x24}, {0x23, 0x24}, {0x40, tl},   {0x43, tl}, {0x60, 0xF0},
                           {0x63, 0xF0}, {0x80, 0x0F}, {0x83, 0x0F}, {0xE0, ws}, {0xE3, ws}};
    for (auto& r : regs) fm_write(r[0], r[1]);
    fm_write(0xC0, 0x01);
}

inline void key_on(int fnum, int block) {
    fm_write(0xA0, fnum & 0xFF);
    fm_write(0xB0, 0x20 | (block << 2) | (fnum >> 8));
}
inline void key_off() { fm_write(0xB0, 0x00); }

// The output from now on for ms milliseconds of machine time.
inline std::vector<int16_t> listen(double ms) {
    pc::sound::set_device_output(true);
    pc::sound::render_until(pc::clock::now());
    int16_t drop[4096];
    while (pc::sound::take(drop, 4096) > 0) {}
    std::vector<int16_t> out;
    uint64_t end = pc::clock::now() + uint64_t(ms * 1000);
    while (pc::clock::now() < end) {
        pc::clock::advance(std::min<uint64_t>(10000, end - pc::clock::now()));
        pc::sound::render_until(pc::clock::now());
        size_t n;
        while ((n = pc::sound::take(drop, 4096)) > 0) out.insert(out.end(), drop, drop + n);
    }
    return out;
}

// Complex amplitude of frequency f over samples [from, to); Hann-windowed
// when hann, so that the tone's image does not pull its phase.
inline std::complex<double> component(const std::vector<int16_t>& s, double f, size_t from, size_t to,
                                      bool hann = false) {
    std::complex<double> acc = 0;
    double weight = 0;
    const double w = 2 * M_PI * f / pc::sound::RATE;
    for (size_t i = from; i < to; ++i) {
        double h = hann ? 0.5 - 0.5 * std::cos(2 * M_PI * double(i - from) / double(to - from)) : 1.0;
        acc += h * double(s[i]) * std::polar(1.0, -w * double(i));
        weight += h;
    }
    return acc * (2.0 / weight);
}

// Frequency by rising zero crossings, refined by the phase drift between
// the first and the last quarter.
inline double frequency(const std::vector<int16_t>& s) {
    recording r;
    r.rate = pc::sound::RATE;
    r.samples = s;
    double f0 = tone_frequency(r, 0, s.size());
    if (f0 == 0) return 0;
    size_t q = s.size() / 4;
    double p1 = std::arg(component(s, f0, 0, q, true));
    double p2 = std::arg(component(s, f0, s.size() - q, s.size(), true));
    double dp = std::remainder(p2 - p1, 2 * M_PI);
    return f0 + dp * pc::sound::RATE / (2 * M_PI * double(s.size() - q));
}

inline double amplitude(const std::vector<int16_t>& s, double f) {
    return std::abs(component(s, f, 0, s.size()));
}

// One direct-mode conversion, as the system polls it.
inline uint8_t dsp_sample() {
    while (inportb(0x22C) & 0x80) {}
    outportb(0x22C, 0x20);
    while (!(inportb(0x22E) & 0x80)) {}
    return inportb(0x22A);
}

// Headless settings with this input and DUT.
inline pc::Settings with_input(const std::string& input, const std::string& dut = "") {
    pc::Settings s;
    s.headless = true;
    s.input = input;
    s.dut = dut;
    return s;
}

// Lowest and highest ADC reading over ms of machine time.
inline std::pair<int, int> adc_range(double ms) {
    int lo = 255, hi = 0;
    uint64_t end = pc::clock::now() + uint64_t(ms * 1000);
    while (pc::clock::now() < end) {
        int v = dsp_sample();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

// The highest ADC reading of the generator's full-level tone through the
// loopback with that DUT, once the card's path has settled.
inline int tone_peak(const std::string& dut, int fnum, int block) {
    fresh(with_input("loopback", dut));
    generator_voice();
    key_on(fnum, block);
    pc::clock::advance(300000);  // past the card's high-pass settling
    return adc_range(200).second;
}

}  // namespace bus_test
