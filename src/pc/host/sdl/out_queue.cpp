#include "pc/host/sdl/out_queue.h"

#include <algorithm>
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
    if (take < n) {
        std::memset(out + take, 0, (n - take) * sizeof(float));
        // A tone cut off, not the silence after it.
        if (last_ != 0) gaps_++;
        last_ = 0;
        dry_ = true;
    }
    consumed_ += n;
}

double PaceServo::feed(double level, uint64_t t_us) {
    if (!started_) start_ = t_us, started_ = true;
    sum_ += level;
    ++count_;
    if (t_us - start_ < uint64_t(WINDOW_S * 1e6)) return ratio_;
    const double mean = sum_ / double(count_);
    const double seconds = double(t_us - start_) / 1e6;
    sum_ = 0;
    count_ = 0;
    start_ = t_us;
    if (++windows_ < SETTLE_WINDOWS) return ratio_;
    if (windows_ == SETTLE_WINDOWS) {
        reference_ = mean;  // where the level settled with the ratio it has
        return ratio_;
    }
    // Above the reference the device plays slower than the machine makes
    // sound: consume more input for each frame out.
    const double off = mean - reference_;
    integral_ = std::clamp(integral_ + off * seconds, -MAX_TRIM / GAIN_I, MAX_TRIM / GAIN_I);
    ratio_ = 1 + std::clamp(off * GAIN + integral_ * GAIN_I, -MAX_TRIM, MAX_TRIM);
    return ratio_;
}

}  // namespace pc::sdl
