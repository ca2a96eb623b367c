// A steady tone as a sound server played it, checked for what a listener
// hears as a fault: a run of silence inside it (the device ran dry) and a
// jump in its waveform (samples lost or repeated), found by comparing
// every sample with the one a period earlier.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct tone_check {
    int rate = 0;
    size_t from = 0, to = 0;  // the steady part checked, samples
    double hz = 0;            // its frequency, from the zero crossings
    double peak = 0;          // its largest magnitude
    int silent_runs = 0;      // runs of 3 or more samples at 0 inside it
    int jumps = 0;            // places where it is not its own period earlier
    size_t first_fault = 0;   // sample of the first silent run or jump (0: none)
    // The frequency over each second of the steady part.
    std::vector<double> second_hz;
    std::string summary() const;
};

// The tone in samples at rate: the steady part starts margin_s after the
// first sample above a quarter of the largest and ends margin_s before the
// last such sample.
tone_check check_tone(const std::vector<int16_t>& samples, int rate, double margin_s = 0.2);
