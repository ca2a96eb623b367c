// What the DSP's ADC hears (VELATONE_INPUT):
//   device    the host's capture device; at most 50 ms is kept, read at the
//             pace of machine time at most 10 ms behind the newest sample
//   loopback  the machine's own output through the card's analogue path and
//             the VELATONE_DUT stages
//   wav:PATH  a PCM WAV file (8/16 bits, mono/stereo, any rate) played from
//             the start of the run in machine time, looping
//   silence   midscale, 128
//   none      no DSP on the bus
// The ADC is 8-bit unsigned, 128 for no signal, clipped to 0..255.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "pc/bus/bus_devices.h"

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

float card_scale() {
    return float(TONE_COUNTS / (TONE_PEAK * dut::magnitude(dut::card_path(), TONE_HZ)));
}

struct Wav {
    std::vector<float> frames;   // mono, -1..1
    double rate = 0;
};

struct Capture {
    std::deque<uint8_t> queue;
    int rate = 0;
    double pos = 0;          // read position in the queue, in samples
    uint64_t last_t = 0;
    uint8_t last = 128;
};

Source g_source = Source::LOOPBACK;
Loopback g_loop;
Wav g_wav;
std::mutex g_capture_mutex;
Capture g_capture;   // guarded by g_capture_mutex

uint32_t le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

bool load_wav(const std::string& path, std::string& error) {
    const std::string what = "VELATONE_INPUT=wav:" + path + ": ";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = what + "cannot read the file";
        return false;
    }
    std::vector<uint8_t> d;
    uint8_t buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + got);
    std::fclose(f);
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) {
        error = what + "not a WAV file";
        return false;
    }
    int channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t data_len = 0;
    for (size_t at = 12; at + 8 <= d.size();) {
        uint32_t len = le(&d[at + 4], 4);
        const uint8_t* body = &d[at + 8];
        size_t avail = d.size() - at - 8;
        if (!std::memcmp(&d[at], "fmt ", 4) && len >= 16 && avail >= 16) {
            uint32_t format = le(body, 2);
            if (format == 0xFFFE && len >= 26 && avail >= 26) format = le(body + 24, 2);
            if (format != 1) {
                error = what + "not PCM";
                return false;
            }
            channels = int(le(body + 2, 2));
            rate = le(body + 4, 4);
            bits = int(le(body + 14, 2));
        } else if (!std::memcmp(&d[at], "data", 4)) {
            data = body;
            data_len = std::min<size_t>(len, avail);
        }
        at += 8 + size_t(len) + (len & 1);
    }
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0) {
        error = what + "expected 8- or 16-bit PCM, mono or stereo";
        return false;
    }
    size_t frame = size_t(channels * bits / 8);
    size_t n = data ? data_len / frame : 0;
    if (n == 0) {
        error = what + "no samples";
        return false;
    }
    g_wav.rate = rate;
    g_wav.frames.resize(n);
    for (size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const uint8_t* p = data + i * frame + size_t(c * bits / 8);
            sum += bits == 8 ? (p[0] - 128) / 128.0 : int16_t(le(p, 2)) / 32768.0;
        }
        g_wav.frames[i] = float(sum / channels);
    }
    return true;
}

uint8_t wav_sample(uint64_t t) {
    const size_t n = g_wav.frames.size();
    double pos = double(t) * g_wav.rate / 1e6;
    double whole = std::floor(pos);
    size_t i = size_t(std::fmod(whole, double(n)));
    double frac = pos - whole;
    double v = g_wav.frames[i] * (1 - frac) + g_wav.frames[(i + 1) % n] * frac;
    return adc(v * 128);
}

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
        if (!load_wav(input.substr(4), error)) return false;
        g_source = Source::WAV;
    } else {
        error = "VELATONE_INPUT=" + input + ": expected device, loopback, wav:PATH, silence or none";
        return false;
    }
    return true;
}

void reset() {
    g_source = Source::LOOPBACK;
    dut::build(g_loop.chain, dut::card_path(), card_scale());
    g_wav = Wav{};
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    g_capture = Capture{};
}

bool answers() { return g_source != Source::NONE; }

bool wants_output() { return g_source == Source::LOOPBACK; }

void feed(const int16_t* out, size_t n) { dut::push(g_loop.chain, out, n); }

uint8_t sample(uint64_t t) {
    switch (g_source) {
    case Source::LOOPBACK:
        pc::sound::render_until(t);
        return adc(dut::output(g_loop.chain));
    case Source::WAV: return wav_sample(t);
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
    if (g_source == Source::DEVICE) g_source = Source::LOOPBACK;
}

}  // namespace pc::input

namespace pc::sound {
void push_capture(const uint8_t* samples, size_t n, int rate) { pc::input::push(samples, n, rate); }
void capture_lost() { pc::input::lost(); }
}  // namespace pc::sound
