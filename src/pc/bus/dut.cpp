// Filters of the loopback: the card's analogue path and the device under
// test, as second-order sections at the chip's rate (the Audio EQ Cookbook
// designs, bilinear transform with prewarping).
// The stage kinds and their fields are the table KINDS below (bandpass is
// 0 dB at F; Q is 0.7071 when left out); at most MAX_STAGES stages.
// Refused: F beyond 0.999 of the Nyquist frequency, DB beyond +-60, and any
// section whose float coefficients are not stable.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <immintrin.h>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/bus/bus_devices.h"
#include "pc/split.h"

namespace pc::dut {
namespace {

constexpr double FS_HZ = pc::sound::RATE;
constexpr double NYQUIST_HZ = FS_HZ / 2;
constexpr double DEFAULT_Q = 0.7071;
constexpr double MAX_HZ = NYQUIST_HZ * (1 - 0.001);
constexpr double MAX_DB = 60;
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

// The Cookbook's shape of a section at f_hz with quality q.
struct Shape {
    double c, alpha;
};
Shape shape(double f_hz, double q) {
    const double w0 = 2 * M_PI * f_hz / FS_HZ;
    return {std::cos(w0), std::sin(w0) / (2 * q)};
}

Biquad lowpass(double f_hz, double q, double) {
    const auto [c, alpha] = shape(f_hz, q);
    return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}
Biquad highpass(double f_hz, double q, double) {
    const auto [c, alpha] = shape(f_hz, q);
    return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}
Biquad bandpass(double f_hz, double q, double) {
    const auto [c, alpha] = shape(f_hz, q);
    return normalised(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}
Biquad notch(double f_hz, double q, double) {
    const auto [c, alpha] = shape(f_hz, q);
    return normalised(1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha);
}
Biquad peak(double f_hz, double q, double db) {
    const auto [c, alpha] = shape(f_hz, q);
    const double a = std::pow(10, db / 40);
    return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}
Biquad gain(double, double, double db) {
    Biquad b;
    b.b0 = float(std::pow(10, db / 20));
    return b;
}

// One row a kind: the parser, its syntax message and --help read this.
constexpr Kind KINDS[] = {
    {"lowpass", "F[:Q]", true, false, lowpass},   {"highpass", "F[:Q]", true, false, highpass},
    {"bandpass", "F[:Q]", true, false, bandpass}, {"notch", "F[:Q]", true, false, notch},
    {"peak", "F:DB[:Q]", true, true, peak},       {"gain", "DB", false, true, gain},
};

// Poles of 1 + a1 z^-1 + a2 z^-2 strictly inside the unit circle, tested on
// the coefficients the recurrence runs with (exact: float sums in double).
bool stable(const Biquad& b) {
    const double a1 = b.a1, a2 = b.a2;
    return std::isfinite(a1) && std::isfinite(a2) && std::abs(a2) < 1 && std::abs(a1) < 1 + a2;
}

bool usable(const Biquad& b) {
    return std::isfinite(b.b0) && std::isfinite(b.b1) && std::isfinite(b.b2) && stable(b);
}

const Kind* kind_named(const std::string& name) {
    for (const Kind& k : KINDS)
        if (name == k.name) return &k;
    return nullptr;
}

// An empty reason: the stage is good.
std::string parse_stage(const std::string& stage, Biquad& out) {
    const std::string syntax = "expected " + kinds_list(" or ");
    char db_range[64], f_range[64];
    std::snprintf(db_range, sizeof db_range, "gains and boosts must lie within -%g..%g dB", MAX_DB, MAX_DB);
    std::snprintf(f_range, sizeof f_range, "F must lie within 0 < F <= %.1f Hz", MAX_HZ);
    std::vector<std::string> f = pc::split(stage, ':');
    const Kind* kind = kind_named(f[0]);
    if (!kind) return syntax;
    // Fields after the name: F, then DB, then Q, which may be left out.
    const size_t fixed = 1 + kind->has_f + kind->has_db;
    if (f.size() < fixed || f.size() > fixed + kind->has_f) return syntax;
    double f_hz = 0, q = DEFAULT_Q, db = 0;
    size_t next = 1;
    if (kind->has_f) {
        if (!number(f[next++], f_hz)) return syntax;
        // Closer to the Nyquist frequency the sections' poles approach the
        // unit circle faster than rounding can follow.
        if (f_hz <= 0 || f_hz > MAX_HZ) return f_range;
    }
    if (kind->has_db && !number(f[next++], db)) return syntax;
    if (std::abs(db) > MAX_DB) return db_range;
    if (next < f.size()) {
        if (!number(f[next], q)) return syntax;
        if (q <= 0) return "Q must be above 0";
    }
    out = kind->design(f_hz, q, db);
    if (!usable(out)) return "not a stable filter: its poles fall on or outside the unit circle";
    return "";
}

}  // namespace

bool parse(const std::string& text, std::vector<Biquad>& stages, std::string& error) {
    stages.clear();
    if (text.empty()) return true;
    for (const std::string& stage : pc::split(text, ',')) {
        Biquad b;
        std::string why = parse_stage(stage, b);
        if (!why.empty()) {
            error = "VELATONE_DUT: bad stage \"" + stage + "\" (" + why + ")";
            stages.clear();
            return false;
        }
        stages.push_back(b);
    }
    if (stages.size() > MAX_STAGES) {
        error = "VELATONE_DUT: more than " + std::to_string(MAX_STAGES) + " stages";
        stages.clear();
        return false;
    }
    return true;
}

std::span<const Kind> kinds() { return KINDS; }

std::string kinds_list(const char* last) {
    std::string out;
    for (const Kind& k : KINDS) {
        if (!out.empty()) out += &k == &KINDS[std::size(KINDS) - 1] ? last : ", ";
        out += std::string(k.name) + (*k.fields ? ":" : "") + k.fields;
    }
    return out;
}

std::vector<Biquad> card_path() {
    // First-order high-pass by the bilinear transform, as a section with b2 = a2 = 0.
    const double k = std::tan(M_PI * CARD_HIGHPASS_HZ / FS_HZ);
    Biquad hp = normalised(1, -1, 0, 1 + k, k - 1, 0);
    return {hp, lowpass(CARD_LOWPASS_HZ, DEFAULT_Q, 0)};
}

double magnitude(const std::vector<Biquad>& chain, double f_hz) {
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f_hz / FS_HZ);
    const std::complex<double> z2 = z1 * z1;
    double g = 1;
    for (const Biquad& b : chain)
        g *= std::abs((double(b.b0) + double(b.b1) * z1 + double(b.b2) * z2) /
                      (1.0 + double(b.a1) * z1 + double(b.a2) * z2));
    return g;
}

}  // namespace pc::dut

// ---- running a chain --------------------------------------------------------

namespace pc::dut {
namespace {

typedef float v8 __attribute__((vector_size(32)));

// acc[0..width) += sum over i of m[i][..] * x[i]
void accumulate_generic(const float* m, const float* x, size_t n, float* acc, size_t width) {
    for (size_t j = 0; j < width; j += 8) {
        v8 a;
        std::memcpy(&a, acc + j, sizeof a);
        for (size_t i = 0; i < n; ++i) {
            v8 g;
            std::memcpy(&g, m + i * width + j, sizeof g);
            a += g * x[i];
        }
        std::memcpy(acc + j, &a, sizeof a);
    }
}

// Sixteen columns at a time, each input broadcast once for both halves;
// two partial sums per half hide the FMA latency.
__attribute__((target("avx2,fma"))) void accumulate_avx2(const float* m, const float* x, size_t n, float* acc,
                                                         size_t width) {
    const size_t pairs = n / 2;
    size_t j = 0;
    for (; j + 16 <= width; j += 16) {
        __m256 lo0 = _mm256_setzero_ps(), lo1 = lo0, hi0 = lo0, hi1 = lo0;
        const float* p = m + j;
        for (size_t q = 0; q < pairs; ++q, p += 2 * width) {
            __m256 x0 = _mm256_broadcast_ss(x + 2 * q), x1 = _mm256_broadcast_ss(x + 2 * q + 1);
            lo0 = _mm256_fmadd_ps(_mm256_loadu_ps(p), x0, lo0);
            hi0 = _mm256_fmadd_ps(_mm256_loadu_ps(p + 8), x0, hi0);
            lo1 = _mm256_fmadd_ps(_mm256_loadu_ps(p + width), x1, lo1);
            hi1 = _mm256_fmadd_ps(_mm256_loadu_ps(p + width + 8), x1, hi1);
        }
        for (size_t i = pairs * 2; i < n; ++i) {
            __m256 xi = _mm256_broadcast_ss(x + i);
            lo0 = _mm256_fmadd_ps(_mm256_loadu_ps(m + i * width + j), xi, lo0);
            hi0 = _mm256_fmadd_ps(_mm256_loadu_ps(m + i * width + j + 8), xi, hi0);
        }
        _mm256_storeu_ps(acc + j, _mm256_add_ps(_mm256_loadu_ps(acc + j), _mm256_add_ps(lo0, lo1)));
        _mm256_storeu_ps(acc + j + 8, _mm256_add_ps(_mm256_loadu_ps(acc + j + 8), _mm256_add_ps(hi0, hi1)));
    }
    if (j < width) {  // eight columns left
        __m256 a0 = _mm256_setzero_ps(), a1 = a0;
        const float* p = m + j;
        for (size_t q = 0; q < pairs; ++q, p += 2 * width) {
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(p), _mm256_broadcast_ss(x + 2 * q), a0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(p + width), _mm256_broadcast_ss(x + 2 * q + 1), a1);
        }
        for (size_t i = pairs * 2; i < n; ++i)
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(m + i * width + j), _mm256_broadcast_ss(x + i), a0);
        _mm256_storeu_ps(acc + j, _mm256_add_ps(_mm256_loadu_ps(acc + j), _mm256_add_ps(a0, a1)));
    }
}

__attribute__((target("avx2"))) void to_float_avx2(const int16_t* x, size_t n, float* out) {
    const size_t octets = n / 8;
    for (size_t k = 0; k < octets; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 8 * k));
        _mm256_storeu_ps(out + 8 * k, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(v)));
    }
    for (size_t i = octets * 8; i < n; ++i) out[i] = float(x[i]);
}

bool g_portable = false;

bool have_avx2() {
    static const bool yes =
        (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
    return yes && !g_portable;
}

void accumulate(const float* m, const float* x, size_t n, float* acc, size_t width) {
    if (have_avx2())
        accumulate_avx2(m, x, n, acc, width);
    else
        accumulate_generic(m, x, n, acc, width);
}

// One sample through every stage (transposed direct form II).
template <typename T>
T step(const std::vector<Biquad>& stages, T* z, T x) {
    T y = x;
    for (size_t s = 0; s < stages.size(); ++s) {
        const Biquad& b = stages[s];
        T u = y;
        y = T(b.b0) * u + z[2 * s];
        z[2 * s] = T(b.b1) * u - T(b.a1) * y + z[2 * s + 1];
        z[2 * s + 1] = T(b.b2) * u - T(b.a2) * y;
    }
    return y;
}

void run_pending(Chain& c, size_t n) {
    float y = c.last;
    for (size_t i = 0; i < n; ++i) y = step<float>(c.stages, c.state.data(), float(c.pending[i]) * c.scale);
    c.last = y;
    c.pending.erase(c.pending.begin(), c.pending.begin() + long(n));
}

// Applies the first JUMP pending inputs at once: state = S * state + I * x.
void jump(Chain& c) {
    const size_t w = c.width;
    float next[64] = {};
    accumulate(c.jump_state.data(), c.state.data(), w, next, w);
    float x[JUMP];
    if (have_avx2())
        to_float_avx2(c.pending.data(), JUMP, x);
    else
        for (size_t i = 0; i < JUMP; ++i) x[i] = float(c.pending[i]);
    accumulate(c.jump_input.data(), x, JUMP, next, w);
    std::copy_n(next, w, c.state.begin());
    c.pending.erase(c.pending.begin(), c.pending.begin() + long(JUMP));
}

}  // namespace

void use_portable_kernel(bool on) { g_portable = on; }

void build(Chain& c, const std::vector<Biquad>& stages, float scale) {
    c = Chain{};
    c.stages = stages;
    c.scale = scale;
    const size_t d = 2 * stages.size();
    c.width = (d + 7) / 8 * 8;
    const size_t w = c.width;
    c.state.assign(w, 0.0f);
    c.pending.reserve(2 * JUMP + 8);
    // The one-sample map: state' = A state + b x, columns found by stepping
    // unit states; its powers give the block maps.
    std::vector<double> a(w * w, 0.0), b(w, 0.0);
    for (size_t k = 0; k < d; ++k) {
        std::vector<double> z(w, 0.0);
        z[k] = 1;
        step<double>(stages, z.data(), 0.0);
        for (size_t r = 0; r < d; ++r) a[r * w + k] = z[r];
    }
    {
        std::vector<double> z(w, 0.0);
        step<double>(stages, z.data(), 1.0);
        b = z;
    }
    auto mul = [&](const std::vector<double>& m, const std::vector<double>& v) {
        std::vector<double> out(w, 0.0);
        for (size_t r = 0; r < w; ++r)
            for (size_t k = 0; k < w; ++k) out[r] += m[r * w + k] * v[k];
        return out;
    };
    c.jump_input.assign(JUMP * w, 0.0f);
    std::vector<double> v = b;  // A^(JUMP-1-i) b for i = JUMP-1 down to 0
    for (size_t i = JUMP; i-- > 0;) {
        for (size_t r = 0; r < w; ++r) c.jump_input[i * w + r] = float(v[r] * scale);
        v = mul(a, v);
    }
    c.jump_state.assign(w * w, 0.0f);
    for (size_t k = 0; k < w; ++k) {
        std::vector<double> col(w, 0.0);
        col[k] = 1;
        for (size_t n = 0; n < JUMP; ++n) col = mul(a, col);
        for (size_t r = 0; r < w; ++r) c.jump_state[k * w + r] = float(col[r]);  // by column
    }
}

void push(Chain& c, const int16_t* x, size_t n) {
    while (n > 0) {
        size_t have = c.pending.size();
        size_t take = std::min(n, 2 * JUMP - have);
        c.pending.insert(c.pending.end(), x, x + take);
        x += take;
        n -= take;
        // Jumps leave inputs back: the newest output needs its own step.
        if (c.pending.size() == 2 * JUMP) jump(c);
    }
}

float output(Chain& c) {
    if (!c.pending.empty()) run_pending(c, c.pending.size());
    return c.last;
}

}  // namespace pc::dut
