// Windowed-sinc resampling at an exact rational step, so output and input
// never drift apart however long the run. Common device rates get a
// polyphase table (a plain dot product per output); odd rates interpolate
// a finely sampled kernel instead.
#include "pc/host/sdl/resampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pc::sdl {
namespace {

constexpr double PASS_HZ = 20000;        // flat up to here
constexpr double STOP_DB = 100;          // design margin over the -90 dB goal
constexpr int FINE = 2048;               // kernel steps per input sample
constexpr size_t MAX_PHASE_TAPS = 1 << 20;

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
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

    const uint64_t g = std::gcd(uint64_t(in_rate), uint64_t(out_rate));
    const uint64_t phases = uint64_t(out_rate) / g;
    if (phases * 2 * uint64_t(half_) <= MAX_PHASE_TAPS) {
        step_ = g;
        phases_.resize(phases * 2 * size_t(half_));
        for (uint64_t p = 0; p < phases; ++p) {
            const double frac = double(p) / double(phases);
            float* row = &phases_[p * 2 * size_t(half_)];
            for (int k = -half_ + 1; k <= half_; ++k) row[k + half_ - 1] = float(kernel(k - frac));
        }
    } else {
        fine_.resize(size_t(half_) * FINE + 2);
        for (size_t j = 0; j < fine_.size(); ++j) fine_[j] = float(kernel(double(j) / FINE));
    }
    hist_.assign(size_t(half_), 0.0f);  // silence before the first sample
    pos_ = size_t(half_) - 1;
}

double Resampler::kernel(double t) const {
    const double r = std::abs(t) / half_;
    if (r >= 1) return 0;
    const double win = bessel_i0(beta_ * std::sqrt(1 - r * r)) / i0_beta_;
    const double x = 2 * fc_ * t;
    const double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
    return 2 * fc_ * sinc * win;
}

float Resampler::fine_output(const float* x) const {
    // The taps at or before the instant lie frac, 1 + frac, ... input samples
    // from it, those after it 1 - frac, 2 - frac, ...: both sets step through
    // the table FINE at a time with one interpolation weight.
    const double a = double(frac_) / out_rate_ * FINE;
    const size_t ia = size_t(a), ib = size_t(FINE - a);
    const float fa = float(a - double(ia)), fb = float(FINE - a - double(ib));
    float acc = 0;
    for (int k = 0; k < half_; ++k) {
        const float* h = fine_.data() + size_t(k) * FINE + ia;
        acc += x[-k] * (h[0] + (h[1] - h[0]) * fa);
    }
    for (int k = 1; k <= half_; ++k) {
        const float* h = fine_.data() + size_t(k - 1) * FINE + ib;
        acc += x[k] * (h[0] + (h[1] - h[0]) * fb);
    }
    return acc;
}

void Resampler::push(const int16_t* in, size_t n, std::vector<float>& out) {
    for (size_t i = 0; i < n; ++i) {
        if (in[i]) last_sound_ = hist_.size() + 1;
        hist_.push_back(float(in[i]) / 32768.0f);
    }
    const uint64_t q = uint64_t(in_rate_) / uint64_t(out_rate_);
    const uint64_t r = uint64_t(in_rate_) % uint64_t(out_rate_);
    const size_t taps = 2 * size_t(half_);
    // An output at hist_[pos_] + frac needs half_ samples after pos_.
    while (pos_ + size_t(half_) < hist_.size()) {
        const float* x = hist_.data() + pos_;
        if (pos_ + 1 >= last_sound_ + size_t(half_)) {
            out.push_back(0.0f);  // silence in, silence out: the idle chip costs nothing here
        } else if (!phases_.empty()) {
            const float* h = &phases_[frac_ / step_ * taps];
            const float* xs = x - half_ + 1;
            // Four sums side by side: the loop runs at the speed of the adds.
            float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
            size_t k = 0;
            for (; k + 4 <= taps; k += 4) {
                s0 += xs[k] * h[k];
                s1 += xs[k + 1] * h[k + 1];
                s2 += xs[k + 2] * h[k + 2];
                s3 += xs[k + 3] * h[k + 3];
            }
            for (; k < taps; ++k) s0 += xs[k] * h[k];
            out.push_back((s0 + s1) + (s2 + s3));
        } else {
            out.push_back(fine_output(x));
        }
        pos_ += q;
        frac_ += r;
        if (frac_ >= uint64_t(out_rate_)) { frac_ -= uint64_t(out_rate_); ++pos_; }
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
