// Sample-rate conversion of the chip's 49716 Hz output to the sound
// device's rate: a Kaiser-windowed sinc whose stopband starts at the lower
// of the two Nyquist frequencies, so alias and imaging products stay below
// -90 dB while the band up to 20 kHz passes. The ratio can be trimmed by a
// few hundred parts per million, so the device plays at the pace of the
// machine's clock however far its own crystal is off.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::sdl {

class Resampler {
public:
    Resampler(int in_rate, int out_rate);
    // Appends the output due for these input samples to out (floats, full
    // scale 1.0).
    void push(const int16_t* in, size_t n, std::vector<float>& out);
    // Input consumed per output, relative to in_rate / out_rate (1: exact).
    void set_ratio(double ratio);
    // Input samples from an input to the matching output (group delay).
    int delay_in_samples() const { return half_; }

private:
    double kernel(double t) const;  // the windowed sinc, t in input samples

    int in_rate_, out_rate_;
    double fc_ = 0, beta_ = 0, i0_beta_ = 1;
    int half_ = 0;               // taps each side of the output instant
    std::vector<float> phases_;  // PHASES + 1 rows of 2 * half_ taps
    std::vector<float> hist_;    // input the next outputs still reach
    size_t pos_ = 0;             // index in hist_ just before the next output
    uint64_t frac_ = 0;          // and how far after it, in 2^-32 samples
    uint64_t step_ = 0;          // input per output, in 2^-32 samples
    size_t last_sound_ = 0;      // 1 + index in hist_ of the last sample not 0, 0 for none
};

}  // namespace pc::sdl
