#include "pc/host/sdl/latency.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace pc::sdl {
namespace {

// A Hann-windowed linear chirp: its matched filter compresses it to a
// pulse about 1 / bandwidth wide, sharp enough to time to a fraction of a
// millisecond, and the band fits under the Nyquist frequency of an 8 kHz
// capture and the reach of the smallest loudspeaker.
constexpr double BURST_S = 0.012;
constexpr double BURST_F0 = 1000;
constexpr double BURST_F1 = 3500;
constexpr double BURST_PEAK = 8168.0 / 32768;  // the chip's full-level tone
// The filter envelope of noise alone is Rayleigh-like: its largest value in
// half a second of lags stays within about 4 times its median.
constexpr double FLOOR_RATIO = 8;
constexpr double MIN_ECHO_COUNTS = 2;  // below this the 8-bit ADC only flickers
constexpr double FIRST_ARRIVAL = 0.5;  // of the strongest: a reflection comes later

constexpr double PI = 3.14159265358979323846;

size_t burst_length(int rate) { return size_t(std::lround(BURST_S * rate)); }

// The machine time the card's reading meets a captured sample: handed over
// at at_us, ahead frames before the newest, while the reading trails the
// newest by trail frames.
double card_reads_at(uint64_t at_us, double ahead, double trail, int rate) {
    return double(at_us) + std::max(0.0, trail - ahead) * 1e6 / rate;
}

// The burst at time t: (in phase, quadrature), unit peak.
std::pair<double, double> burst_at(double t) {
    double w = 0.5 - 0.5 * std::cos(2 * PI * t / BURST_S);
    double phase = 2 * PI * (BURST_F0 * t + (BURST_F1 - BURST_F0) * t * t / (2 * BURST_S));
    return {w * std::sin(phase), w * std::cos(phase)};
}

}  // namespace

const char* const NO_ECHO = "no echo of the test burst in the input";

std::vector<float> test_burst(int rate) {
    std::vector<float> out(burst_length(rate));
    for (size_t i = 0; i < out.size(); ++i) out[i] = float(BURST_PEAK * burst_at(double(i) / rate).first);
    return out;
}

EchoFinder::EchoFinder(int rate) {
    const size_t n = std::max<size_t>(burst_length(rate), 2);
    ref_s_.resize(n);
    ref_q_.resize(n);
    double ms = 0, mq = 0;
    for (size_t i = 0; i < n; ++i) {
        auto [s, q] = burst_at(double(i) / rate);
        ref_s_[i] = float(s);
        ref_q_[i] = float(q);
        ms += s;
        mq += q;
    }
    // Zero mean: the capture's midscale of 128 and any DC drop out.
    for (size_t i = 0; i < n; ++i) {
        ref_s_[i] -= float(ms / double(n));
        ref_q_[i] -= float(mq / double(n));
        ref_energy_ += double(ref_s_[i]) * ref_s_[i];
    }
    pulse_ = std::max<size_t>(1, size_t(2.0 * rate / (BURST_F1 - BURST_F0)));
}

void EchoFinder::push(const uint8_t* samples, size_t n) {
    for (size_t i = 0; i < n; ++i) x_.push_back(float(samples[i]) - 128.0f);
    const size_t len = ref_s_.size();
    while (env_.size() + len <= x_.size()) {
        const float* x = x_.data() + env_.size();
        double s = 0, q = 0;
        for (size_t i = 0; i < len; ++i) {
            s += double(ref_s_[i]) * x[i];
            q += double(ref_q_[i]) * x[i];
        }
        // The envelope: a speaker's phase or polarity does not move the peak.
        env_.push_back(float(std::sqrt(s * s + q * q)));
    }
}

std::optional<size_t> EchoFinder::echo() const {
    if (env_.empty()) return std::nullopt;
    const size_t strongest = size_t(std::max_element(env_.begin(), env_.end()) - env_.begin());
    const double peak = env_[strongest];
    // An aligned echo a x burst gives an envelope of a x the burst's energy.
    if (peak / ref_energy_ < MIN_ECHO_COUNTS) return std::nullopt;
    std::vector<float> sorted = env_;
    auto mid = sorted.begin() + long(sorted.size() / 2);
    std::nth_element(sorted.begin(), mid, sorted.end());
    if (peak < FLOOR_RATIO * double(*mid)) return std::nullopt;
    size_t first = 0;
    while (env_[first] < FIRST_ARRIVAL * peak) ++first;
    const size_t end = std::min(env_.size(), first + pulse_);
    return size_t(std::max_element(env_.begin() + long(first), env_.begin() + long(end)) - env_.begin());
}

std::optional<size_t> find_echo(const std::vector<uint8_t>& capture, int rate) {
    EchoFinder f(rate);
    f.push(capture.data(), capture.size());
    return f.echo();
}

RoundTripProbe::RoundTripProbe(int out_rate, int in_rate, uint64_t now_us, double margin_ms)
    : out_rate_(out_rate),
      in_rate_(in_rate),
      margin_ms_(margin_ms),
      opened_at_(now_us),
      settled_at_(now_us + SETTLE_US),
      taken_at_(now_us),
      burst_(test_burst(out_rate)),
      finder_(in_rate) {}

void RoundTripProbe::output_taken(uint64_t frames, uint64_t now_us) {
    if (playing_ || now_us - taken_at_ < PLAYING_US) return;
    playing_ = double(frames - taken_) >= 0.5 * out_rate_ * double(now_us - taken_at_) / 1e6;
    taken_ = frames;
    taken_at_ = now_us;
}

void RoundTripProbe::mix(std::vector<float>& out, uint64_t from) {
    if (done_ || played_ == burst_.size() || out.empty()) return;
    if (!started_) {
        if (from < settled_at_ || !playing_) return;
        started_ = true;
        burst_at_ = from;
    }
    for (size_t i = 0; i < out.size() && played_ < burst_.size(); ++i) out[i] += burst_[played_++];
}

void RoundTripProbe::captured(const uint8_t* samples, size_t n, uint64_t now_us, double trail) {
    if (done_ || !started_ || n == 0 || now_us > burst_at_ + LISTEN_US) return;
    finder_.push(samples, n);
    batches_.push_back({finder_.samples(), now_us, trail});
}

bool RoundTripProbe::finish(uint64_t now_us, std::string& line) {
    if (done_) return false;
    if (!started_ && now_us >= opened_at_ + START_US) {
        done_ = true;
        char why[100];
        std::snprintf(why, sizeof why, "the output device did not start playing within %.0f s",
                      double(START_US) / 1e6);
        line = round_trip_not_measured(why);
        return true;
    }
    if (!started_ || now_us < burst_at_ + LISTEN_US) return false;
    done_ = true;
    std::optional<size_t> at = finder_.echo();
    line = round_trip_not_measured(NO_ECHO);
    for (const Batch& b : batches_)
        if (at && *at < b.end) {
            // The card reads the echo once its reading, trail behind the
            // newest sample when the batch came, has reached it.
            const double read_at = card_reads_at(b.at, double(b.end) - double(*at), b.trail, in_rate_);
            measured_ms_ = (read_at - double(burst_at_)) / 1000.0;
            line = round_trip_line(measured_ms_, unsigned(std::ceil(wait_ms())));
            // An idle sink starts a new stream late: said, or the wait
            // looks like a fault of the cable.
            if (burst_at_ > settled_at_ + PLAYING_US) {
                char waited[100];
                std::snprintf(waited, sizeof waited,
                              "; the burst waited %.1f s for the output device to play",
                              double(burst_at_ - opened_at_) / 1e6);
                line += waited;
            }
            break;
        }
    batches_ = {};
    finder_ = EchoFinder(1);
    return true;
}

void OnsetTimer::start(uint64_t sound_at_us) {
    active_ = true;
    heard_quiet_ = false;
    sound_at_ = sound_at_us;
}

double OnsetTimer::captured(const uint8_t* samples, size_t n, uint64_t now_us, double trail) {
    if (!active_) return -1;
    if (now_us > sound_at_ + LISTEN_US) {
        active_ = false;
        return -1;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::abs(int(samples[i]) - 128) < THRESHOLD) {
            heard_quiet_ = true;
            continue;
        }
        active_ = false;
        // A capture that began to flow inside the tone shows when it began,
        // not when the tone came back.
        if (!heard_quiet_) return -1;
        const double ms = (card_reads_at(now_us, double(n - i), trail, in_rate_) - double(sound_at_)) / 1000;
        if (ms <= longest_ + LONGER_MS) return -1;
        longest_ = ms;
        return ms;
    }
    return -1;
}

std::string round_trip_line(double ms, unsigned wait_ms, bool grown) {
    char line[160];
    std::snprintf(line, sizeof line, "velatone: %s %.1f ms; each sweep step waits %u ms for its tone",
                  grown ? "the round trip has grown to" : "round trip", ms, wait_ms);
    return line;
}

std::string guessed_wait(unsigned wait_ms) {
    return "; each sweep step waits " + std::to_string(wait_ms) +
           " ms for its tone, a guess from the buffers";
}

std::string round_trip_not_measured(const std::string& why) {
    return "velatone: round trip not measured: " + why;
}

}  // namespace pc::sdl
