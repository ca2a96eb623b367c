// The round trip speakers -> air or cable -> microphone, measured at
// start: a short chirp goes straight to the output device, and a matched
// filter finds it again in the capture stream. A sweep step reads the tone
// only once it is back, so each step waits this long. A sound server's
// buffers grow after the start, so every tone that starts after silence
// times the path again (OnsetTimer): a longer one is waited from then on.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc::sdl {

// The test burst at a device rate, full scale 1.0: no louder than the
// generator's own full-level tone.
std::vector<float> test_burst(int rate);

// Looks for the test burst in 8-bit unsigned capture at rate, fed in
// pieces as it arrives; each piece costs only the lags it completes.
class EchoFinder {
public:
    explicit EchoFinder(int rate);
    void push(const uint8_t* samples, size_t n);
    size_t samples() const { return x_.size(); }
    // Index in the capture where the burst's first arrival starts; none
    // when nothing stands clearly above the noise (silence, no cable).
    std::optional<size_t> echo() const;

private:
    std::vector<float> ref_s_, ref_q_;  // the burst and its quadrature, unit peak
    double ref_energy_ = 0;
    size_t pulse_ = 1;        // width of the filter's main lobe, samples
    std::vector<float> x_;    // capture, counts about 128
    std::vector<float> env_;  // filter envelope at each complete lag
};

std::optional<size_t> find_echo(const std::vector<uint8_t>& capture, int rate);

// The probe's course in machine time, driven by the host's service calls:
// it waits for the devices to settle and for the output device to play
// (an idle sound server's sink takes seconds to start a new stream: a
// burst sent before that is never heard), plays the burst once, listens,
// and then has its line. The round trip runs from the machine time the
// burst stands for in the output (as a chip sample rendered then would)
// to the moment the card's reading reaches its echo: what a sweep step
// has to wait.
class RoundTripProbe {
public:
    static constexpr uint64_t SETTLE_US = 250000;   // devices started and filled
    static constexpr uint64_t LISTEN_US = 500000;   // no echo by then: none
    static constexpr uint64_t START_US = 5000000;   // the output not playing by then: none
    static constexpr uint64_t PLAYING_US = 100000;  // playing: it took half of this much in this long

    // margin_ms: what a sweep step waits beyond the round trip timed (the
    // output queue's swing between the device's takes).
    RoundTripProbe(int out_rate, int in_rate, uint64_t now_us, double margin_ms = 0);
    // Output at the device rate about to be queued, covering machine time
    // from on: the burst is added into it, never lengthening it.
    void mix(std::vector<float>& out, uint64_t from);
    // Frames the output device has taken by machine time now.
    void output_taken(uint64_t frames, uint64_t now_us);
    // Capture handed to the card at machine time now, where its reading
    // trails the newest sample by trail frames.
    void captured(const uint8_t* samples, size_t n, uint64_t now_us, double trail = 0);
    // True once, with the line, when the listening is over.
    bool finish(uint64_t now_us, std::string& line);
    bool active() const { return !done_; }
    // The round trip in ms once finished with an echo, negative otherwise;
    // and what each sweep step waits then.
    double measured_ms() const { return measured_ms_; }
    double wait_ms() const { return measured_ms_ + margin_ms_; }

private:
    struct Batch {
        size_t end;    // capture samples up to here ...
        uint64_t at;   // ... were handed over at this machine time,
        double trail;  // the reading this far behind the newest
    };
    int out_rate_, in_rate_;
    double margin_ms_;
    uint64_t opened_at_, settled_at_;
    bool playing_ = false;  // the output device takes what it is given
    uint64_t taken_ = 0, taken_at_ = 0;
    std::vector<float> burst_;
    size_t played_ = 0;
    bool started_ = false;
    uint64_t burst_at_ = 0;
    EchoFinder finder_;
    std::vector<Batch> batches_;
    bool done_ = false;
    double measured_ms_ = -1;
};

// Times a tone that starts after silence: from the chip's first sound to
// the moment the card's reading meets the first captured sample that
// stands clearly out of silence. Nothing comes back (a device under test
// that blocks the tone, no cable) within LISTEN_US: no time.
class OnsetTimer {
public:
    static constexpr uint64_t LISTEN_US = 1000000;
    static constexpr int THRESHOLD = 6;     // counts off 128: the tone reads 32
    static constexpr double LONGER_MS = 1;  // a round trip this much longer is new

    explicit OnsetTimer(int in_rate) : in_rate_(in_rate) {}
    void start(uint64_t sound_at_us);
    bool active() const { return active_; }
    // A round trip timed otherwise (the probe's burst).
    void known(double ms) { longest_ = std::max(longest_, ms); }
    // The longest round trip known, negative for none.
    double longest() const { return longest_; }
    // Capture handed to the card at machine time now, its reading trail
    // frames behind the newest: the round trip in ms once it is found and
    // longer than any known, else < 0.
    double captured(const uint8_t* samples, size_t n, uint64_t now_us, double trail);

private:
    int in_rate_;
    bool active_ = false;
    bool heard_quiet_ = false;  // since the start: the tone's echo follows silence
    uint64_t sound_at_ = 0;
    double longest_ = -1;
};

// The line on standard error, without its newline: the round trip and how
// long each sweep step waits for its tone to come back (grown: a tone's
// start timed it longer than the one waited so far), or why it was not
// measured.
std::string round_trip_line(double ms, unsigned wait_ms, bool grown = false);
std::string round_trip_not_measured(const std::string& why);
// What a not-measured line adds where sweep steps wait on a guess.
std::string guessed_wait(unsigned wait_ms);
extern const char* const NO_ECHO;  // the reason when the burst never came back

}  // namespace pc::sdl
