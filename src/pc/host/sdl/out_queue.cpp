#include "pc/host/sdl/out_queue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pc::sdl {
namespace {

constexpr double RESERVE_MIN_S = 0.020;  // beyond the device's own buffer
constexpr double STALL_S = 0.050;        // beyond the reserve and the bursts: the device stalled

size_t power_of_two(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

OutQueue::OutQueue(int rate, int buffer) {
    // The device's buffer is taken at once; beyond it the machine's
    // service may come late by some milliseconds on a busy machine.
    buffer_ = size_t(std::max(buffer, 1));
    reserve_ = buffer_ + size_t(RESERVE_MIN_S * rate);
    // A device that stops taking (a stalled server) would leave its delay
    // behind for good: beyond this the ring starts over at the reserve.
    capacity_ = reserve_ + 4 * buffer_ + size_t(STALL_S * rate);
    ring_.assign(power_of_two(capacity_ + 1), 0.0f);
}

bool OutQueue::push(const float* s, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n == 0) return false;
    const size_t mask = ring_.size() - 1;
    bool primed = false;
    if ((dry_ || last_in_ == 0) && std::any_of(s, s + n, [](float v) { return v != 0; })) {
        while (size_t(tail_ - head_) < reserve_) ring_[tail_++ & mask] = 0.0f;
        dry_ = false;
        primed = true;
    }
    const bool silent = !primed && std::all_of(s, s + n, [](float v) { return v == 0; });
    if (silent && last_in_ == 0 && size_t(tail_ - head_) + n > reserve_ + buffer_) {
        // Silence is kept to the reserve, so a tone that starts is
        // played that soon; a device that took nothing for a while (a
        // sink starting up) leaves no delay behind.
        uint64_t from = head_;
        const uint64_t to = tail_ + n > reserve_ + buffer_ ? tail_ + n - reserve_ - buffer_ : head_;
        while (from < std::min(to, tail_) && ring_[from & mask] == 0) ++from;
        head_ = from;
        // A long nap of the machine's (the chip silent) brings more
        // silence at once than the reserve holds: the rest is not kept.
        const size_t room = reserve_ + buffer_ - std::min(reserve_ + buffer_, size_t(tail_ - head_));
        if (n > room) n = std::max(room, size_t(1));
    }
    last_in_ = s[n - 1];
    if (size_t(tail_ - head_) + n > capacity_) {
        // The device stopped taking (a stalled server, a sink not yet
        // started): what it would play next is old. The ring starts
        // over at its reserve, the newest kept; a tone loses a piece.
        const size_t keep = std::min(reserve_, size_t(tail_ - head_));
        bool sound = false;
        for (uint64_t i = head_; i < tail_ - keep; ++i) sound = sound || ring_[i & mask] != 0;
        if (sound) gaps_++;
        head_ = tail_ - keep;
        if (n > capacity_ - keep) s += n - (capacity_ - keep), n = capacity_ - keep;
        primed = true;
    }
    for (size_t i = 0; i < n; ++i) ring_[tail_++ & mask] = s[i];
    return primed;
}

void OutQueue::last_pull(uint64_t& t_us, uint64_t& consumed) const {
    std::lock_guard<std::mutex> lock(mutex_);
    t_us = pulled_at_, consumed = pulled_;
}

size_t OutQueue::level() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_t(tail_ - head_);
}

void OutQueue::pull(float* out, size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t mask = ring_.size() - 1;
    const size_t take = std::min(n, size_t(tail_ - head_));
    for (size_t i = 0; i < take; ++i) out[i] = ring_[head_++ & mask];
    if (take > 0) last_ = out[take - 1];
    pulled_at_ = steady_us();
    pulled_ = consumed_ + n;
    if (take < n) {
        std::memset(out + take, 0, (n - take) * sizeof(float));
        // A tone cut off, not the silence after it.
        if (last_ != 0) gaps_++;
        last_ = 0;
        dry_ = true;
    }
    consumed_ += n;
}

void PaceServo::device_took(uint64_t consumed, uint64_t t_us) {
    // A sink that has not started yet takes nothing: the baseline starts
    // with its first frames.
    if (consumed == 0) return;
    if (first_ == 0) first_ = t_us;
    // A stream that starts takes its server's buffer's worth first, and
    // settles into its pace over the next seconds.
    if (settled_ == 0) settled_ = t_us + uint64_t(WARM_UP_S * 1e6);
    if (t_us < settled_) return;
    const double t = double(t_us - first_) / 1e6;
    // Just after its burst the device is furthest ahead: a late pull
    // (a busy machine, a server's burst pattern) is only less so.
    const double lead = double(consumed) - t * rate_;
    if (!binning_) {
        binning_ = true;
        bin_start_ = t_us;
        ahead_lead_ = -HUGE_VAL;
    }
    if (lead > ahead_lead_) ahead_lead_ = lead, ahead_ = {t, double(consumed)};
    if (t_us - bin_start_ < uint64_t(BIN_S * 1e6)) return;
    bins_.push_back(ahead_);
    if (bins_.size() > size_t(MAX_BINS)) bins_.erase(bins_.begin());
    bin_start_ = t_us;
    ahead_lead_ = -HUGE_VAL;
    learn();
}

// The least-squares line through bins [0, n): its slope in frames a
// second, and its frames at time t.
struct Line {
    double slope, mt, mf;
    double at(double t) const { return mf + slope * (t - mt); }
};

static Line fit(const std::vector<PaceServo::Bin>& bins, size_t n, double fallback) {
    double st = 0, sf = 0, stt = 0, stf = 0;
    for (size_t i = 0; i < n; ++i) st += bins[i].t, sf += bins[i].frames;
    const double mt = st / double(n), mf = sf / double(n);
    for (size_t i = 0; i < n; ++i) {
        const double dt = bins[i].t - mt;
        stt += dt * dt, stf += dt * (bins[i].frames - mf);
    }
    return {stt > 0 ? stf / stt : fallback, mt, mf};
}

// The rate is the slope of a straight line through the bins. A bin off
// the line by more than a late burst could put it there is a stall that
// was never made up (or a device that started over): the baseline starts
// at it, the rate learnt so far kept meanwhile.
void PaceServo::learn() {
    const size_t n = bins_.size();
    if (n > 2) {
        const Line before = fit(bins_, n - 1, rate_ / clock_);
        if (std::abs(bins_.back().frames - before.at(bins_.back().t)) > STEP_S * rate_)
            bins_.erase(bins_.begin(), bins_.end() - 1);
    }
    if (bins_.size() < size_t(MIN_BINS)) return;
    const double took = fit(bins_, bins_.size(), 0).slope;
    if (took > 0) clock_ = std::clamp(double(rate_) / took, 1 - MAX_TRIM, 1 + MAX_TRIM);
}

void PaceServo::feed(double level, uint64_t t_us) {
    if (!started_) start_ = t_us, started_ = true;
    sum_ += level;
    ++count_;
    if (t_us - start_ < uint64_t(WINDOW_S * 1e6)) return;
    const double mean = sum_ / double(count_);
    sum_ = 0;
    count_ = 0;
    start_ = t_us;
    if (++windows_ < SETTLE_WINDOWS) return;
    if (windows_ == SETTLE_WINDOWS) {
        reference_ = mean;  // where the level settled with the ratio it has
        return;
    }
    // Above the reference the device plays slower than the machine makes
    // sound: consume more input for each frame out.
    const double off = mean - reference_;
    const double band = DEAD_BAND_S * rate_;
    const double beyond = off > band ? off - band : off < -band ? off + band : 0;
    trim_ = std::clamp(beyond * GAIN, -MAX_TRIM, MAX_TRIM);
}

double PaceServo::ratio() const { return std::clamp(clock_ * (1 + trim_), 1 - MAX_TRIM, 1 + MAX_TRIM); }

void PaceServo::restart() { windows_ = 0, count_ = 0, sum_ = 0, started_ = false, trim_ = 0; }

void PaceServo::skipped() {
    bins_.clear();
    settled_ = 0;
    binning_ = false;
}

}  // namespace pc::sdl
