// Filters of the loopback: the card's analogue path and the device under
// test, as second-order sections at the chip's rate (the Audio EQ Cookbook
// designs, bilinear transform with prewarping).
//   lowpass:F[:Q]  highpass:F[:Q]  bandpass:F[:Q] (0 dB at F)  notch:F[:Q]
//   peak:F:DB[:Q]  gain:DB         Q is 0.7071 when left out
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdlib>

#include "pc/bus/bus_devices.h"

namespace pc::dut {
namespace {

constexpr double FS = pc::sound::RATE;
constexpr double NYQUIST = FS / 2;
constexpr double DEFAULT_Q = 0.7071;
constexpr double CARD_HIGHPASS_HZ = 20;
constexpr double CARD_LOWPASS_HZ = 11000;

bool number(const std::string& s, double& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return errno == 0 && end == s.c_str() + s.size() && std::isfinite(out);
}

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
    Biquad q;
    q.b0 = float(b0 / a0);
    q.b1 = float(b1 / a0);
    q.b2 = float(b2 / a0);
    q.a1 = float(a1 / a0);
    q.a2 = float(a2 / a0);
    return q;
}

Biquad design(const std::string& kind, double f, double q, double db) {
    const double w0 = 2 * M_PI * f / FS, c = std::cos(w0), alpha = std::sin(w0) / (2 * q);
    if (kind == "lowpass") return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    if (kind == "highpass") return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    if (kind == "bandpass") return normalised(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
    if (kind == "notch") return normalised(1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha);
    const double a = std::pow(10, db / 40);   // peak
    return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

bool parse_stage(const std::string& stage, Biquad& out) {
    std::vector<std::string> f = split(stage, ':');
    const std::string& kind = f[0];
    double freq = 0, q = DEFAULT_Q, db = 0;
    if (kind == "gain") {
        if (f.size() != 2 || !number(f[1], db)) return false;
        out = Biquad{};
        out.b0 = float(std::pow(10, db / 20));
        return true;
    }
    size_t fixed = kind == "peak" ? 3 : 2;
    if (kind != "lowpass" && kind != "highpass" && kind != "bandpass" && kind != "notch" && kind != "peak")
        return false;
    if (f.size() < fixed || f.size() > fixed + 1) return false;
    if (!number(f[1], freq) || freq <= 0 || freq >= NYQUIST) return false;
    if (kind == "peak" && !number(f[2], db)) return false;
    if (f.size() == fixed + 1 && (!number(f[fixed], q) || q <= 0)) return false;
    out = design(kind, freq, q, db);
    return true;
}

}  // namespace

bool parse(const std::string& text, std::vector<Biquad>& stages, std::string& error) {
    stages.clear();
    if (text.empty()) return true;
    for (const std::string& stage : split(text, ',')) {
        Biquad b;
        if (!parse_stage(stage, b)) {
            error = "VELATONE_DUT: bad stage \"" + stage + "\" (expected lowpass:F[:Q], highpass:F[:Q], "
                    "bandpass:F[:Q], notch:F[:Q], peak:F:DB[:Q] or gain:DB, 0 < F < 24858, Q > 0)";
            stages.clear();
            return false;
        }
        stages.push_back(b);
    }
    return true;
}

std::vector<Biquad> card_path() {
    // First-order high-pass by the bilinear transform, as a section with b2 = a2 = 0.
    const double k = std::tan(M_PI * CARD_HIGHPASS_HZ / FS);
    Biquad hp = normalised(1, -1, 0, 1 + k, k - 1, 0);
    return {hp, design("lowpass", CARD_LOWPASS_HZ, DEFAULT_Q, 0)};
}

double magnitude(const std::vector<Biquad>& chain, double f) {
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / FS);
    const std::complex<double> z2 = z1 * z1;
    double g = 1;
    for (const Biquad& b : chain)
        g *= std::abs((double(b.b0) + double(b.b1) * z1 + double(b.b2) * z2) /
                      (1.0 + double(b.a1) * z1 + double(b.a2) * z2));
    return g;
}

}  // namespace pc::dut
