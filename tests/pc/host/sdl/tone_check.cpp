#include "tone_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Interpolated upward zero crossings over [from, to): the frequency.
double crossings_hz(const std::vector<int16_t>& x, int rate, size_t from, size_t to) {
    double first = -1, last = -1;
    int count = 0;
    for (size_t i = from + 1; i < to; ++i) {
        const int a = x[i - 1], b = x[i];
        if (a < 0 && b >= 0) {
            const double t = double(i - 1) + double(-a) / double(b - a);
            if (first < 0) first = t;
            last = t;
            ++count;
        }
    }
    return count < 2 ? 0 : (count - 1) * double(rate) / (last - first);
}

// x at a fractional index, cubic (Catmull-Rom) between its neighbours.
double at(const std::vector<int16_t>& x, double t) {
    const size_t i = size_t(t);
    const double f = t - double(i);
    const double p0 = x[i - 1], p1 = x[i], p2 = x[i + 1], p3 = x[i + 2];
    return p1 + 0.5 * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
}

}  // namespace

std::string tone_check::summary() const {
    char s[200];
    std::snprintf(s, sizeof s, "%.4f Hz, peak %.0f, %d silent runs, %d jumps over %.2f s", hz, peak,
                  silent_runs, jumps, rate > 0 ? double(to - from) / rate : 0.0);
    return s;
}

tone_check check_tone(const std::vector<int16_t>& x, int rate, double margin_s) {
    tone_check c;
    c.rate = rate;
    if (x.size() < 16 || rate <= 0) return c;
    int peak = 0;
    for (int16_t v : x) peak = std::max(peak, std::abs(int(v)));
    c.peak = peak;
    const int loud = peak / 4;
    size_t first = 0, last = x.size() - 1;
    while (first < x.size() && std::abs(int(x[first])) <= loud) ++first;
    while (last > first && std::abs(int(x[last])) <= loud) --last;
    const size_t margin = size_t(margin_s * rate);
    if (last <= first + 2 * margin + size_t(rate) / 10) return c;
    c.from = first + margin;
    c.to = last - margin;
    c.hz = crossings_hz(x, rate, c.from, c.to);
    if (c.hz <= 0) return c;
    for (size_t s = c.from; s + size_t(rate) <= c.to; s += size_t(rate))
        c.second_hz.push_back(crossings_hz(x, rate, s, s + size_t(rate)));

    // Silence inside the tone: the waveform passes 0 in one sample.
    size_t run = 0;
    for (size_t i = c.from; i < c.to; ++i) {
        run = x[i] == 0 ? run + 1 : 0;
        if (run == 3) {
            if (!c.first_fault) c.first_fault = i - 2;
            ++c.silent_runs;
        }
    }
    // A sample that differs from the waveform a period earlier by more
    // than a steady tone's own variation; faults within two periods of
    // each other are one (a jump shows again a period later).
    const double period = rate / c.hz;
    const double limit = 0.04 * peak;
    size_t last_fault = 0;
    for (size_t i = c.from + size_t(period) + 3; i < c.to; ++i) {
        if (std::abs(x[i] - at(x, double(i) - period)) <= limit) continue;
        if (!last_fault || i > last_fault + size_t(2 * period)) {
            ++c.jumps;
            if (!c.first_fault || i < c.first_fault) c.first_fault = i;
        }
        last_fault = i;
    }
    return c;
}
