// Windowed-sinc resampling. The kernel is tabled at PHASES fractional
// positions between two input samples, and each output interpolates
// between the two rows around its position: the table error stays far
// below the filter's own stopband at any ratio.
#include "pc/host/sdl/resampler.h"

#include <algorithm>
#include <cmath>

namespace pc::sdl {
namespace {

constexpr double PASS_HZ = 20000;  // flat up to here
constexpr double STOP_DB = 100;    // design margin over the -90 dB goal
constexpr int PHASES = 512;
constexpr double ONE = 4294967296.0;  // 2^32: the fixed point of positions

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// Four sums side by side: the loop runs at the speed of the adds.
float dot(const float* x, const float* h, size_t n) {
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        s0 += x[k] * h[k];
        s1 += x[k + 1] * h[k + 1];
        s2 += x[k + 2] * h[k + 2];
        s3 += x[k + 3] * h[k + 3];
    }
    for (; k < n; ++k) s0 += x[k] * h[k];
    return (s0 + s1) + (s2 + s3);
}

}  // namespace

Resampler::Resampler(int in_rate, int out_rate) : in_rate_(in_rate), out_rate_(out_rate) {
    const double stop = std::min(in_rate, out_rate) / 2.0;
    const double pass = std::min(PASS_HZ, stop * 0.9);
    fc_ = (pass + stop) / 2 / in_rate;                        // cycles per input sample
    const double width = 2 * M_PI * (stop - pass) / in_rate;  // radians per input sample
    beta_ = 0.1102 * (STOP_DB - 8.7);
    i0_beta_ = bessel_i0(beta_);
    half_ = int(std::ceil((STOP_DB - 8) / (2.285 * width) / 2)) + 1;

    const size_t taps = 2 * size_t(half_);
    phases_.resize((PHASES + 1) * taps);
    for (int p = 0; p <= PHASES; ++p) {
        const double frac = double(p) / PHASES;
        float* row = &phases_[size_t(p) * taps];
        for (int k = -half_ + 1; k <= half_; ++k) row[k + half_ - 1] = float(kernel(k - frac));
    }
    set_ratio(1.0);
    hist_.assign(size_t(half_), 0.0f);  // silence before the first sample
    pos_ = size_t(half_) - 1;
}

void Resampler::set_ratio(double ratio) {
    step_ = uint64_t(std::llround(double(in_rate_) / out_rate_ * ratio * ONE));
}

double Resampler::kernel(double t) const {
    const double r = std::abs(t) / half_;
    if (r >= 1) return 0;
    const double win = bessel_i0(beta_ * std::sqrt(1 - r * r)) / i0_beta_;
    const double x = 2 * fc_ * t;
    const double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
    return 2 * fc_ * sinc * win;
}

void Resampler::push(const int16_t* in, size_t n, std::vector<float>& out) {
    for (size_t i = 0; i < n; ++i) {
        if (in[i]) last_sound_ = hist_.size() + 1;
        hist_.push_back(float(in[i]) / 32768.0f);
    }
    const size_t taps = 2 * size_t(half_);
    // An output at hist_[pos_] + frac needs half_ samples after pos_.
    while (pos_ + size_t(half_) < hist_.size()) {
        if (pos_ + 1 >= last_sound_ + size_t(half_)) {
            out.push_back(0.0f);  // silence in, silence out: the idle chip costs nothing here
        } else {
            const double p = double(frac_) / ONE * PHASES;
            const size_t row = size_t(p);
            const float w = float(p - double(row));
            const float* xs = hist_.data() + pos_ - half_ + 1;
            const float a = dot(xs, &phases_[row * taps], taps);
            const float b = dot(xs, &phases_[(row + 1) * taps], taps);
            out.push_back(a + (b - a) * w);
        }
        frac_ += step_;
        pos_ += size_t(frac_ >> 32);
        frac_ &= 0xFFFFFFFFull;
    }
    // Keep only what the next outputs still reach back to.
    size_t keep_from = pos_ >= size_t(half_) ? pos_ - size_t(half_) + 1 : 0;
    if (keep_from > 4096) {
        hist_.erase(hist_.begin(), hist_.begin() + long(keep_from));
        pos_ -= keep_from;
        last_sound_ = last_sound_ > keep_from ? last_sound_ - keep_from : 0;
    }
}

}  // namespace pc::sdl
