// The sound on its way to the output device: the machine's thread fills
// a ring at its pace, the device's callback empties it at the device's,
// in whatever bursts the driver asks (a sound server's client takes its
// buffer's worth at once, and some take several at a time).
//
// The queue holds a reserve sized from the device's buffer; it runs dry
// only when the machine falls behind by more (a stall), and then the
// device plays silence and the run is counted: an output gap. A device
// that stops taking (a stalled server) fills it beyond its bursts; then
// it starts over at the reserve, the sound in between dropped, counted
// the same way: what was heard had a hole there anyway.
//
// The pace: the machine's clock and the device's crystal differ by some
// parts per million. PaceServo learns the device's rate from the frames
// it has taken against the machine's clock over a long baseline, and
// resamples by that ratio: the tone keeps the machine's pitch in real
// time, and neither the bursts nor a late service on a busy machine move
// it. The queue's level only keeps the queue inside its bounds: within a
// dead band around where it settled it changes nothing.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pc::sdl {

// The steady clock in microseconds: the host's wall clock, and when the
// device took its frames.
inline uint64_t steady_us() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

class OutQueue {
public:
    // rate: the device's; buffer: the frames it takes at a time.
    OutQueue(int rate, int buffer);
    // Machine thread: appends the sound. Sound after silence or after the
    // ring ran dry tops the ring up to the reserve with silence first:
    // true when it did.
    bool push(const float* s, size_t n);
    // Frames queued now.
    size_t level() const;
    size_t reserve() const { return reserve_; }
    // Device thread: n frames out; silence where the ring has none.
    void pull(float* out, size_t n);
    // Frames the device has taken, from the start.
    uint64_t consumed() const { return consumed_.load(); }
    // The frames taken, from the start, at the steady clock's t_us of the
    // latest pull (0 before the first): the device's own pace, without
    // the machine's service in between.
    void last_pull(uint64_t& t_us, uint64_t& consumed) const;
    // Times the tone ran dry or overflowed, from the start.
    unsigned long gaps() const { return gaps_.load(); }

private:
    mutable std::mutex mutex_;
    std::vector<float> ring_;  // a power of two
    uint64_t head_ = 0, tail_ = 0;
    size_t buffer_, reserve_, capacity_;
    bool dry_ = true;    // the device found it empty: prime again
    float last_in_ = 0;  // the last frame pushed
    float last_ = 0;     // the last frame the device played
    uint64_t pulled_at_ = 0, pulled_ = 0;
    std::atomic<uint64_t> consumed_{0};
    std::atomic<unsigned long> gaps_{0};
};

// The resampling ratio: the device's rate against the machine's clock,
// trimmed by the queue's level only when it strays far.
class PaceServo {
public:
    static constexpr double BIN_S = 1.0;    // of each this long, the pull furthest ahead
    static constexpr double WARM_UP_S = 3;  // the device's first frames are not its pace
    static constexpr int MIN_BINS = 20;     // the rate is trusted from this baseline on
    static constexpr int MAX_BINS = 120;    // and learnt over at most this long
    // A late burst moves the device's frames by less than this: a bin
    // further off the line is a new baseline.
    static constexpr double STEP_S = 0.004;
    static constexpr double WINDOW_S = 1.0;   // the level averaged over this long
    static constexpr int SETTLE_WINDOWS = 2;  // then the reference is taken
    // Beyond this much off the reference (the level's swing under load
    // is some milliseconds), the level trims the ratio, by this much per
    // frame further: a device 100 ppm off before its rate is learnt
    // strays some 2 ms beyond the band.
    static constexpr double DEAD_BAND_S = 0.008;
    static constexpr double GAIN = 1e-6;
    static constexpr double MAX_TRIM = 2e-3;  // a sound server's clock has been seen 1000 ppm off

    explicit PaceServo(int rate) : rate_(rate) {}
    // The frames the device had taken, from the start, at t_us of a
    // clock that runs with the machine's (OutQueue::last_pull): at every
    // service, sound or not.
    void device_took(uint64_t consumed, uint64_t t_us);
    // The level at wall time t_us while the tone sounds.
    void feed(double level, uint64_t t_us);
    // The ratio to resample with: input per output, relative to nominal.
    double ratio() const;
    // Input per output for the device's rate alone (1 until it is learnt).
    double clock_ratio() const { return clock_; }
    double level_trim() const { return trim_; }
    // Starts over (the queue was primed again): a new reference.
    void restart();
    // The queue ran dry or overflowed, so the device may have stalled and
    // never make up for it: a new baseline; the rate learnt so far is
    // kept until the new one is long enough.
    void skipped();

    // Of each bin, the time and frames of the pull furthest ahead of the
    // nominal rate.
    struct Bin {
        double t, frames;
    };

private:
    void learn();

    int rate_;
    // The rate: the bins, oldest first.
    std::vector<Bin> bins_;
    uint64_t bin_start_ = 0, first_ = 0, settled_ = 0;
    bool binning_ = false;
    Bin ahead_{};
    double ahead_lead_ = 0;
    double clock_ = 1;
    // The level.
    bool started_ = false;
    uint64_t start_ = 0;
    double sum_ = 0;
    long count_ = 0;
    int windows_ = 0;
    double reference_ = 0;
    double trim_ = 0;
};

}  // namespace pc::sdl
