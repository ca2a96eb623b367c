// Sample-rate conversion of the chip's 49716 Hz output to the sound
// device's rate: a Kaiser-windowed sinc whose stopband starts at the lower
// of the two Nyquist frequencies, so alias and imaging products stay below
// -90 dB while the band up to 20 kHz passes.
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
    // Input samples from an input to the matching output (group delay).
    int delay_in_samples() const { return half_; }

private:
    double kernel(double t) const;  // the windowed sinc, t in input samples
    float fine_output(const float* x) const;

    int in_rate_, out_rate_;
    double fc_ = 0, beta_ = 0, i0_beta_ = 1;
    int half_ = 0;              // taps each side of the output instant
    uint64_t step_ = 1;         // frac_ units per polyphase phase
    std::vector<float> phases_; // one row of 2 * half_ taps per phase, when it fits
    std::vector<float> fine_;   // else the kernel at FINE steps per sample
    std::vector<float> hist_;   // input the next outputs still reach
    size_t pos_ = 0;            // index in hist_ just before the next output
    uint64_t frac_ = 0;         // and how far after it, in 1 / out_rate units
    size_t last_sound_ = 0;     // 1 + index in hist_ of the last sample not 0, 0 for none
};

}  // namespace pc::sdl
