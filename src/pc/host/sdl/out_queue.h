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
// parts per million, so the level of the ring drifts. PaceServo trims the
// resampling ratio from the level averaged over whole seconds, against
// the level it settled at, slowly: the bursts' swing moves the pitch by a
// few ppm at most, where both clocks are one the ratio stays near 1, and
// a device whose clock runs off is followed over minutes, the tone then
// at the machine's pitch in real time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pc::sdl {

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
    std::atomic<uint64_t> consumed_{0};
    std::atomic<unsigned long> gaps_{0};
};

// The resampling ratio from the queue's level, sampled at every service.
class PaceServo {
public:
    static constexpr double WINDOW_S = 1.0;   // the level averaged over this long
    static constexpr int SETTLE_WINDOWS = 2;  // then the reference is taken
    // Proportional and integral gains, near critically damped, settling
    // over some ten minutes: the bursts' swing moves the ratio by a few
    // ppm, a clock 100 ppm off moves the level by some 15 ms at most, and
    // the level returns to the reference, so it never drifts away.
    static constexpr double GAIN = 1e-7;       // ratio per frame off the reference
    static constexpr double GAIN_I = 1.2e-10;  // ratio per frame-second
    static constexpr double MAX_TRIM = 1e-3;   // the worst crystals are some 100 ppm off

    explicit PaceServo(int rate) : rate_(rate) {}
    // The level at wall time t_us; the ratio to resample with.
    double feed(double level, uint64_t t_us);
    double ratio() const { return ratio_; }
    // Starts over (the queue ran dry and was primed again): a new
    // reference; the device's clock, as far as learnt, is kept.
    void restart() { windows_ = 0, count_ = 0, sum_ = 0, started_ = false; }

private:
    int rate_;
    bool started_ = false;
    uint64_t start_ = 0;
    double sum_ = 0;
    long count_ = 0;
    int windows_ = 0;
    double reference_ = 0;
    double integral_ = 0;  // frame-seconds off the reference
    double ratio_ = 1;
};

}  // namespace pc::sdl
