// A cable between SDL's disk sound driver's output and its capture, both
// named pipes: 32-bit float mono at out_rate in, 8-bit unsigned at in_rate
// out, after delay_ms of midscale. Ends when the player closes its output.
//   audio_relay OUT_FIFO IN_FIFO OUT_RATE IN_RATE DELAY_MS GAIN
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: audio_relay OUT_FIFO IN_FIFO OUT_RATE IN_RATE DELAY_MS GAIN\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const double out_rate = std::atof(argv[3]), in_rate = std::atof(argv[4]);
    const double delay_ms = std::atof(argv[5]), gain = std::atof(argv[6]);
    // The player opens its output before its capture: open in that order.
    FILE* from = std::fopen(argv[1], "rb");
    if (!from) return 1;
    FILE* to = std::fopen(argv[2], "wb");
    if (!to) return 1;
    std::setvbuf(to, nullptr, _IONBF, 0);
    std::vector<unsigned char> lead(size_t(delay_ms * in_rate / 1000), 128);
    if (!lead.empty() && std::fwrite(lead.data(), 1, lead.size(), to) != lead.size()) return 0;
    float block[256];
    size_t got;
    double phase = 0;  // capture samples due per output sample, accumulated
    std::vector<unsigned char> out;
    while ((got = std::fread(block, sizeof(float), 256, from)) > 0) {
        out.clear();
        for (size_t i = 0; i < got; ++i)
            for (phase += in_rate / out_rate; phase >= 1; phase -= 1) {
                long v = std::lround(128 + block[i] * 128 * gain);
                out.push_back((unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v));
            }
        if (std::fwrite(out.data(), 1, out.size(), to) != out.size()) break;
    }
    return 0;
}
