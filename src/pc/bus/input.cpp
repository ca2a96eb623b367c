// What the DSP's ADC hears (VELATONE_INPUT):
//   device    the host's capture device; at most 50 ms is kept, read at the
//             pace of machine time at most 10 ms behind the newest sample
//   loopback  the machine's own output through the card's analogue path and
//             the VELATONE_DUT stages
//   wav:PATH  a PCM WAV file (wav_input.cpp) played from the start of the
//             run in machine time, looping
//   silence   midscale, 128
//   none      no DSP on the bus
// The ADC is 8-bit unsigned, 128 for no signal, clipped to 0..255.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <mutex>

#include "pc/bus/bus_devices.h"
#include "ports.h"

namespace pc::input {
namespace {

enum class Source { DEVICE, LOOPBACK, WAV, SILENCE, NONE };

// The generator's full-level tone (both operators sounding at attenuation
// 0, peak 2 * 4084 on the chip's 16-bit scale) reads 110 counts above 128
// after the card's path.
constexpr double TONE_PEAK = 8168;
constexpr double TONE_HZ = 437.716;
constexpr double TONE_COUNTS = 110;
constexpr double CAPTURE_KEEP_S = 0.050;
// Reading trails the newest captured sample by at most this much, so that
// a measurement hears the present tone yet successive conversions still see
// a continuous waveform between the host's capture chunks.
constexpr double CAPTURE_TRAIL_S = 0.010;
constexpr size_t MAX_DUT_STAGES = 14;

struct Loopback {
    dut::Chain chain;
};

float card_scale() { return float(TONE_COUNTS / (TONE_PEAK * dut::magnitude(dut::card_path(), TONE_HZ))); }

struct Capture {
    std::deque<uint8_t> queue;
    int rate = 0;
    double pos = 0;  // read position in the queue, in samples
    uint64_t last_t = 0;
    uint8_t last = 128;
};

Source g_source = Source::LOOPBACK;
// Written by the host's audio thread, read by the system.
std::atomic<unsigned long> g_capture_gaps{0};
std::atomic<unsigned long> g_output_gaps{0};
std::atomic<bool> g_capture_lost{false};
Loopback g_loop;
std::mutex g_capture_mutex;
Capture g_capture;  // guarded by g_capture_mutex

uint8_t capture_sample(uint64_t t) {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    Capture& c = g_capture;
    if (c.rate > 0) c.pos += double(t - c.last_t) * c.rate / 1e6;
    c.last_t = t;
    if (c.queue.empty()) return c.last;
    double newest = double(c.queue.size() - 1);
    double oldest = newest - CAPTURE_TRAIL_S * c.rate;
    if (c.pos > newest) c.pos = newest;
    if (c.pos < oldest) c.pos = oldest;
    size_t drop = size_t(c.pos);
    c.queue.erase(c.queue.begin(), c.queue.begin() + long(drop));
    c.pos -= double(drop);
    c.last = c.queue.front();
    return c.last;
}

}  // namespace

uint8_t adc(double v) {
    if (std::isnan(v)) return 128;
    double c = std::floor(128 + v + 0.5);
    return uint8_t(c < 0 ? 0 : c > 255 ? 255 : c);
}

bool configure(const std::string& input, const std::string& dut_text, bool headless, std::string& error) {
    reset();
    std::vector<dut::Biquad> stages;
    if (!dut::parse(dut_text, stages, error)) return false;
    if (stages.size() > MAX_DUT_STAGES) {
        error = "VELATONE_DUT: more than " + std::to_string(MAX_DUT_STAGES) + " stages";
        return false;
    }
    std::vector<dut::Biquad> chain = dut::card_path();
    chain.insert(chain.end(), stages.begin(), stages.end());
    dut::build(g_loop.chain, chain, card_scale());

    if (input.empty()) {
        g_source = headless ? Source::LOOPBACK : Source::DEVICE;
    } else if (input == "device") {
        g_source = Source::DEVICE;
    } else if (input == "loopback") {
        g_source = Source::LOOPBACK;
    } else if (input == "silence") {
        g_source = Source::SILENCE;
    } else if (input == "none") {
        g_source = Source::NONE;
    } else if (input.rfind("wav:", 0) == 0 && input.size() > 4) {
        if (!wav_input::open(input.substr(4), error)) return false;
        g_source = Source::WAV;
    } else {
        error =
            "VELATONE_INPUT=" + input + ": expected device, device:NAME, loopback, wav:PATH, silence or none";
        return false;
    }
    return true;
}

void reset() {
    g_source = Source::LOOPBACK;
    dut::build(g_loop.chain, dut::card_path(), card_scale());
    wav_input::close();
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    g_capture = Capture{};
    g_capture_gaps = 0;
    g_output_gaps = 0;
    g_capture_lost = false;
}

bool answers() { return g_source != Source::NONE; }

bool wants_output() { return g_source == Source::LOOPBACK; }

void feed(const int16_t* out, size_t n) { dut::push(g_loop.chain, out, n); }

uint8_t sample(uint64_t t) {
    switch (g_source) {
        case Source::LOOPBACK: pc::sound::render_until(t); return adc(dut::output(g_loop.chain));
        case Source::WAV: return adc(wav_input::sample(t) * 128);
        case Source::DEVICE: return capture_sample(t);
        default: return 128;
    }
}

void push(const uint8_t* samples, size_t n, int rate) {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    Capture& c = g_capture;
    if (rate != c.rate) {
        c.queue.clear();
        c.pos = 0;
        c.rate = rate;
    }
    c.queue.insert(c.queue.end(), samples, samples + n);
    size_t keep = size_t(rate * CAPTURE_KEEP_S);
    if (keep < 1) keep = 1;
    if (c.queue.size() > keep) {
        size_t drop = c.queue.size() - keep;
        c.queue.erase(c.queue.begin(), c.queue.begin() + long(drop));
        c.pos = c.pos > double(drop) ? c.pos - double(drop) : 0;
    }
}

void lost() {
    if (g_source == Source::DEVICE) {
        g_source = Source::LOOPBACK;
        g_capture_lost = true;
    }
}

}  // namespace pc::input

namespace pc::sound {
void push_capture(const uint8_t* samples, size_t n, int rate) { pc::input::push(samples, n, rate); }
void capture_lost() { pc::input::lost(); }
void capture_gap() { pc::input::g_capture_gaps++; }
void output_gap() { pc::input::g_output_gaps++; }
}  // namespace pc::sound

unsigned long sb_input_gaps() { return pc::input::g_capture_gaps; }
int sb_input_lost() { return pc::input::g_capture_lost ? 1 : 0; }
unsigned long sb_output_gaps() { return pc::input::g_output_gaps; }
