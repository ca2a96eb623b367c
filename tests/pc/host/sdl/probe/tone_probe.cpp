// A played tone checked as the sound-server scenarios check it, for
// measuring by hand: tone_probe PLAYED.wav [CHIP.wav] prints the steady
// part's frequency, its silent runs and jumps, each second's frequency,
// and with the chip's own recording the pitch difference in ppm.
#include <cstdio>

#include "support.h"
#include "tone_check.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tone_probe PLAYED.wav [CHIP.wav]\n");
        return 2;
    }
    recording played;
    if (!read_wav(argv[1], played)) {
        std::fprintf(stderr, "%s: not a mono 16-bit WAV file\n", argv[1]);
        return 2;
    }
    const tone_check c = check_tone(played.samples, played.rate);
    std::printf("played: %s\n", c.summary().c_str());
    if (c.first_fault) std::printf("first fault at %.4f s\n", double(c.first_fault) / played.rate);
    double lo = 1e9, hi = 0;
    for (double f : c.second_hz) lo = std::min(lo, f), hi = std::max(hi, f);
    if (!c.second_hz.empty()) std::printf("each second: %.4f to %.4f Hz\n", lo, hi);
    if (argc > 2) {
        recording chip;
        if (!read_wav(argv[2], chip)) return 2;
        const tone_check k = check_tone(chip.samples, chip.rate);
        std::printf("chip: %s\n", k.summary().c_str());
        std::printf("pitch: %+.1f ppm, each second %+.1f to %+.1f ppm\n", (c.hz / k.hz - 1) * 1e6,
                    (lo / k.hz - 1) * 1e6, (hi / k.hz - 1) * 1e6);
    }
    return 0;
}
