// The device-rate converter: the tone passes at its level, and nothing else
// it makes (aliases of content above the device's Nyquist frequency, images
// of the input's spectrum) comes within 90 dB of the input.
#include "pc/host/sdl/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace {

constexpr int CHIP_RATE = 49716;
constexpr size_t N = 1 << 15;

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 80; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Magnitude spectrum in dB relative to a full-scale sine, under a Kaiser
// window (beta 20) whose sidelobes lie far below what is measured.
std::vector<double> spectrum_db(const float* x) {
    std::vector<std::complex<double>> a(N);
    double wsum = 0;
    for (size_t i = 0; i < N; ++i) {
        double r = 2.0 * double(i) / double(N - 1) - 1;
        double w = bessel_i0(20 * std::sqrt(std::max(0.0, 1 - r * r))) / bessel_i0(20);
        a[i] = x[i] * w;
        wsum += w;
    }
    for (size_t i = 1, j = 0; i < N; ++i) {
        size_t bit = N >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= N; len <<= 1) {
        std::complex<double> wl = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < N; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= wl) {
                auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> db(N / 2);
    for (size_t k = 0; k < N / 2; ++k) db[k] = 20 * std::log10(std::abs(a[k]) * 2 / wsum + 1e-30);
    return db;
}

struct Case {
    int out_rate;
    double tone_hz;
    bool passes;       // inside the band the device can carry
    double ratio = 1;  // trimmed to follow a device's clock
};

class ResamplerProducts : public ::testing::TestWithParam<Case> {};

TEST_P(ResamplerProducts, OnlyTheToneComesOut) {
    const Case c = GetParam();
    pc::sdl::Resampler rs(CHIP_RATE, c.out_rate);
    rs.set_ratio(c.ratio);
    const double amp = 0.9;
    std::vector<int16_t> in(size_t(CHIP_RATE) * 1);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t(std::lround(amp * 32767 * std::sin(2 * M_PI * c.tone_hz * double(i) / CHIP_RATE)));
    std::vector<float> out;
    // Uneven pieces, as the host feeds it.
    for (size_t i = 0, step = 1; i < in.size(); i += step, step = step * 7 % 997 + 1)
        rs.push(in.data() + i, std::min(step, in.size() - i), out);
    ASSERT_GT(out.size(), N + 4096);
    std::vector<double> db = spectrum_db(out.data() + 2048);

    const double bin_hz = double(c.out_rate) / N;
    const size_t tone_bin = size_t(std::lround(c.tone_hz * c.ratio / bin_hz));
    double peak = -300, worst = -300;
    for (size_t k = 0; k < db.size(); ++k) {
        bool near_tone = c.passes && (k + 40 > tone_bin && k < tone_bin + 40);
        if (near_tone)
            peak = std::max(peak, db[k]);
        else
            worst = std::max(worst, db[k]);
    }
    const double input_db = 20 * std::log10(amp);
    if (c.passes) {
        // The level from the mean power: free of the window's scalloping.
        double power = 0;
        for (size_t i = 2048; i < 2048 + N; ++i) power += double(out[i]) * out[i];
        double level_db = 10 * std::log10(2 * power / N);
        EXPECT_NEAR(level_db, input_db, 0.1) << "tone level at " << c.tone_hz << " Hz";
        EXPECT_GT(peak, input_db - 1);
    }
    EXPECT_LT(worst - input_db, -90.0) << "worst product at " << c.out_rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(, ResamplerProducts,
                         ::testing::Values(Case{48000, 1000, true},   // the middle of the band
                                           Case{48000, 19500, true},  // near its top: images sit just above
                                           Case{44100, 19500, true},
                                           Case{44100, 23500, false},  // above 22050: would alias to 20.6 kHz
                                           Case{48000, 24500, false},  // above 24000: would alias to 23.5 kHz
                                           Case{96000, 19500, true},  // upsampling: images of the chip's band
                                           Case{47999, 19500, true},  // an odd rate
                                           Case{48000, 19500, true, 1.0004}),  // a device 400 ppm slow
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return "to" + std::to_string(i.param.out_rate) + "Hz_tone" +
                                    std::to_string(int(i.param.tone_hz)) + "Hz" +
                                    (i.param.ratio != 1 ? "_trimmed" : "");
                         });

TEST(Resampler, ATrimmedRatioChangesThePaceByJustThat) {
    pc::sdl::Resampler rs(CHIP_RATE, 48000);
    rs.set_ratio(1.0005);  // 500 ppm more input per output: fewer outputs
    std::vector<int16_t> second(CHIP_RATE, 0);
    std::vector<float> out;
    for (int i = 0; i < 10; ++i) rs.push(second.data(), second.size(), out);
    EXPECT_NEAR(double(out.size()), 10 * 48000 / 1.0005, rs.delay_in_samples() + 2);
}

TEST(Resampler, KeepsTheRateExactlyOverALongRun) {
    // 100 s of chip output must be 100 s at the device, to the sample, or
    // the queue drifts.
    pc::sdl::Resampler rs(CHIP_RATE, 44100);
    std::vector<int16_t> block(CHIP_RATE / 12, 0);  // 4143: exactly 1/12 s
    std::vector<float> out;
    size_t total = 0;
    for (int i = 0; i < 1200; ++i) {
        out.clear();
        rs.push(block.data(), block.size(), out);
        total += out.size();
    }
    const double expected = 100.0 * 44100;
    EXPECT_NEAR(double(total), expected, rs.delay_in_samples() + 2);
}

}  // namespace

namespace {

TEST(Resampler, SilenceAroundABurstCutsNothingOff) {
    // Silence skips the filter: the burst's edges, which the filter spreads
    // into the silence on both sides, must come out as from the full filter.
    // The full filter's answer, by linearity: (burst + dc) - dc, with an
    // offset of one step that leaves no sample 0.
    std::vector<int16_t> burst(7000, 0), lifted(7000, 1), dc(7000, 1);
    for (size_t i = 2000; i < 5000; ++i) {
        burst[i] = int16_t(std::lround(20000 * std::sin(2 * M_PI * 1000 * double(i) / CHIP_RATE)));
        lifted[i] = int16_t(burst[i] + 1);
    }
    std::vector<float> out, out_lifted, out_dc;
    pc::sdl::Resampler a(CHIP_RATE, 48000), b(CHIP_RATE, 48000), c(CHIP_RATE, 48000);
    a.push(burst.data(), burst.size(), out);
    b.push(lifted.data(), lifted.size(), out_lifted);
    c.push(dc.data(), dc.size(), out_dc);
    ASSERT_EQ(out.size(), out_lifted.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], out_lifted[i] - out_dc[i], 2e-6) << "output " << i;
    ASSERT_GT(out.size(), 6000u);
    for (size_t i = out.size() - 500; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

}  // namespace
