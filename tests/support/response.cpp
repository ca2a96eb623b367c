#include "response.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

static const double RATE = 49716;
static const double FULL_COUNTS = 110, CALIBRATION_HZ = 437.716;

static double warped(double hz, double corner) {
    return std::tan(M_PI * hz / RATE) / std::tan(M_PI * corner / RATE);
}

// |1 - w^2 + j w / q| of a second-order prototype's denominator.
static double denominator(double w, double q) { return std::hypot(1 - w * w, w / q); }

double card_path_gain(double hz) {
    double h = warped(hz, 20), l = warped(hz, 11000);
    return h / std::hypot(1, h) / denominator(l, 0.7071);
}

static double stage_gain(const std::vector<std::string>& f, double hz) {
    const std::string& kind = f[0];
    auto num = [&](size_t i, double dflt) {
        return i < f.size() ? std::strtod(f[i].c_str(), nullptr) : dflt;
    };
    if (kind == "gain" && f.size() == 2) return std::pow(10, num(1, 0) / 20);
    if (f.size() < 2) return NAN;
    double w = warped(hz, num(1, 0));
    if (kind == "peak") {
        double a = std::pow(10, num(2, 0) / 40), q = num(3, 0.7071);
        return std::hypot(1 - w * w, w * a / q) / std::hypot(1 - w * w, w / (a * q));
    }
    double q = num(2, 0.7071), d = denominator(w, q);
    if (kind == "lowpass") return 1 / d;
    if (kind == "highpass") return w * w / d;
    if (kind == "bandpass") return w / q / d;
    if (kind == "notch") return std::fabs(1 - w * w) / d;
    return NAN;
}

double dut_gain(const std::string& dut, double hz) {
    double g = 1;
    std::stringstream stages(dut);
    std::string stage;
    while (std::getline(stages, stage, ',')) {
        std::vector<std::string> f;
        std::stringstream fields(stage);
        std::string field;
        while (std::getline(fields, field, ':')) f.push_back(field);
        if (f.empty()) return NAN;
        g *= stage_gain(f, hz);
    }
    return g;
}

// One operator's crest at total level tl: the exp table's entry with its
// hidden 1024, doubled, shifted by the whole octaves of attenuation; the
// DAC keeps 10 bits of mantissa of the two operators' sum.
static double operator_peak(int tl) {
    int a = 32 * tl;
    int ex = (int)std::lround((std::pow(2, ((~a) & 0xFF) / 256.0) - 1) * 1024);
    return ((ex + 1024) << 1) >> (a >> 8);
}

static double dac(double x) {
    int v = (int)x, shift = 0;
    while ((v >> shift) >= 512) shift++;
    return (v >> shift) << shift;
}

// The loopback reads 110 counts for a sum of 2 x 4084 at the calibration
// frequency, before the DAC.
double chip_level(int tl) { return dac(2 * operator_peak(tl)) / (2 * 4084.0); }

double crest_counts(const std::string& dut, double hz, int tl) {
    return FULL_COUNTS * chip_level(tl) * card_path_gain(hz) / card_path_gain(CALIBRATION_HZ) *
           dut_gain(dut, hz);
}

int chip_phases(int fnum, int block) {
    long long step = (long long)fnum * 4 << block, cycle = 1LL << 20;
    long long a = step % cycle, b = cycle;
    while (b) {
        long long t = a % b;
        a = b;
        b = t;
    }
    return a ? (int)(cycle / a) : 1;
}
