// What the DSP's ADC hears (VELATONE_INPUT):
//   device    the host's capture device, read at the pace of machine time a
//             steady distance behind the newest sample (see Capture)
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

struct Loopback {
    dut::Chain chain;
};

float card_scale() { return float(TONE_COUNTS / (TONE_PEAK * dut::magnitude(dut::card_path(), TONE_HZ))); }

// The capture arrives in chunks of the device's buffer, and a sound
// server hands them over in bursts; successive conversions must still see
// one continuous waveform. So the reading runs on machine time at the
// capture's rate, and is kept behind the newest sample by a margin at the
// lowest point, just before a chunk arrives: a servo trims its speed by
// at most MAX_TRIM (a pitch change the peak of a step never shows) so
// that this lowest point stays at the margin. A reading that passes the
// newest sample (the chunk came late) repeats it, and one that falls
// further behind than the queue holds (a backlog came at once) jumps:
// either is a capture gap, and after a late chunk the margin grows by the
// shortfall (not after a stall of the server: see STALL_S).
constexpr double MARGIN_MIN_S = 0.004;  // beyond a chunk: the server's jitter
constexpr double MARGIN_MAX_S = 0.150;  // the most the margin grows to
constexpr double KEEP_S = 0.400;        // the queue: a backlog this long reads on
constexpr double WINDOW_S = 0.250;      // the lowest point over this long steers
// A run of conversions is planned for the pace it starts at: the pace
// changes while the card is not read, or after this long of reading on.
constexpr double HOLD_S = 1.0;
constexpr double NAP_S = 0.025;  // chunks further apart than this: the host napped
// No chunk for this long is a stall of the server, not its bursts: the
// margin does not grow for it, or every step after one stall would wait
// for it.
constexpr double STALL_S = 0.100;
constexpr double CATCH_UP_S = 0.500;    // after a stall the server sends what it owes
constexpr double MAX_TRIM = 2e-3;       // speed off 1
constexpr size_t DEFAULT_BUFFER = 512;  // frames, until the host says what it obtained

struct Capture {
    std::deque<uint8_t> queue;  // samples first .. end - 1
    uint64_t first = 0, end = 0;
    int rate = 0;
    size_t buffer = DEFAULT_BUFFER;
    double margin = 0;      // frames
    bool anchored = false;  // the reading position is running
    double anchor_pos = 0;  // it is here at anchor_us ...
    uint64_t anchor_us = 0;
    double speed = 1;          // ... and moves this many samples per sample of machine time
    double lowest = INFINITY;  // the smallest lag before a chunk in this window
    uint64_t window_us = 0;
    bool starved = false;         // passed the newest: counted once until data is there
    bool read = false;            // the card read since the last chunk
    uint64_t pushed_us = 0;       // when the last chunk came
    uint64_t catch_up_until = 0;  // a stall's backlog may come until then
    uint8_t last = 128;
    // Closed by the host while nobody listens: a reading waits for it to
    // open and flow again, and then until the reading reaches the samples
    // (filling); neither is a gap, nothing was lost that anyone read.
    bool asleep = false, filling = false;
    uint64_t read_us = 0;  // machine time of the last reading

    double pos(uint64_t t_us) const {
        return anchor_pos + double(int64_t(t_us - anchor_us)) * rate * speed / 1e6;
    }
    void anchor(uint64_t t_us, double p) {
        anchor_pos = p;
        anchor_us = t_us;
        anchored = true;
    }
    double trail() const { return double(buffer) + margin; }
};

Source g_source = Source::LOOPBACK;
// Written by the host's audio thread, read by the system.
std::atomic<unsigned long> g_capture_gaps{0};
std::atomic<unsigned long> g_output_gaps{0};
std::atomic<bool> g_capture_lost{false};
std::atomic<bool> g_wake_wanted{false};  // a reading came while the capture slept
// The round trip through the devices: timed, or the output's known part.
// The trail was this long when it was timed; the margin may grow since.
std::atomic<double> g_delay_ms{0}, g_delay_trail_ms{0};
std::atomic<bool> g_delay_measured{false};
Loopback g_loop;
std::mutex g_capture_mutex;
Capture g_capture;  // guarded by g_capture_mutex

void capture_gap_seen() { g_capture_gaps++; }

uint8_t capture_sample(uint64_t t_us) {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    Capture& c = g_capture;
    c.read_us = t_us;
    if (c.asleep || (c.filling && c.pos(t_us) < double(c.first))) {
        g_wake_wanted = c.asleep;
        c.starved = true;
        return c.last;
    }
    c.filling = false;
    if (!c.anchored || c.queue.empty()) return c.last;
    double p = c.pos(t_us);
    const bool catching_up = t_us < c.catch_up_until;
    const bool owed_came = catching_up && double(c.end) - p > c.trail() + 2.0 * double(c.buffer);
    if (owed_came) {
        // What a stalled server owed comes at once, in chunks, for a while
        // (a null sink renders the time it missed as fast as it can): the
        // reading goes on from the newest as before the stall, a jump, as
        // often as more of it has come; a reading left behind the rest
        // would trail it for a minute at the servo's trim.
        c.anchor(t_us, double(c.end) - c.trail());
        c.speed = 1;
        capture_gap_seen();  // a run across it is taken again
        c.lowest = INFINITY;
        c.window_us = t_us;
        p = c.anchor_pos;
    }
    if (p >= double(c.end)) {
        // Reads from here repeat the newest sample until the next chunk.
        if (!c.starved) capture_gap_seen();
        c.starved = true;
        p = double(c.end - 1);
    } else if (p < double(c.first)) {
        p = double(c.first);
    }
    c.last = c.queue[size_t(uint64_t(p) - c.first)];
    c.read = true;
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
    g_delay_ms = 0;
    g_delay_trail_ms = 0;
    g_delay_measured = false;
}

bool answers() { return g_source != Source::NONE; }

bool wants_output() { return g_source == Source::LOOPBACK; }

void feed(const int16_t* out, size_t n) { dut::push(g_loop.chain, out, n); }

uint8_t sample(uint64_t t_us) {
    switch (g_source) {
        case Source::LOOPBACK: pc::sound::render_until(t_us); return adc(dut::output(g_loop.chain));
        case Source::WAV: return adc(wav_input::sample(t_us) * 128);
        case Source::DEVICE: return capture_sample(t_us);
        default: return 128;
    }
}

void push(const uint8_t* samples, size_t n, int rate, uint64_t t_us) {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    Capture& c = g_capture;
    if (rate != c.rate) {
        const size_t buffer = c.buffer;
        c = Capture{};
        c.rate = rate;
        c.buffer = buffer;
        c.margin = MARGIN_MIN_S * rate;
    }
    if (n == 0) return;
    if (c.asleep) {
        c.asleep = false;
        c.filling = true;
        g_wake_wanted = false;
    }
    // A host that napped while the program only waited hands over what
    // came meanwhile at once: nobody read it, no reading jumps.
    const bool napped = c.anchored && !c.read && t_us - c.pushed_us > uint64_t(NAP_S * 1e6);
    const bool was_read = c.read;
    const bool stalled = t_us - c.pushed_us > uint64_t(STALL_S * 1e6);
    c.pushed_us = t_us;
    c.read = false;
    bool late = false;
    if (c.anchored && !napped) {
        const double lag = double(c.end) - c.pos(t_us);
        if (lag < 0) {
            // The server's bursts are larger than the margin: it grows by
            // the shortfall, and the reading starts again that far behind;
            // after a stall it does not grow, and what the server owes
            // is read past as it comes. Reads that passed the newest
            // sample counted the gap themselves; others see the reading
            // move back.
            if (stalled)
                c.catch_up_until = t_us + uint64_t(CATCH_UP_S * 1e6);
            else
                c.margin = std::min(c.margin - lag + MARGIN_MIN_S * rate, MARGIN_MAX_S * rate);
            if (was_read && !c.starved) capture_gap_seen();
            late = true;
        }
        c.lowest = std::min(c.lowest, lag);
    }
    c.starved = false;
    c.queue.insert(c.queue.end(), samples, samples + n);
    c.end += n;
    const size_t keep = std::max<size_t>(size_t(KEEP_S * rate), size_t(4 * c.trail()));
    if (c.queue.size() > keep) {
        const size_t drop = c.queue.size() - keep;
        c.queue.erase(c.queue.begin(), c.queue.begin() + long(drop));
        c.first += drop;
    }
    if (!c.anchored || napped || late) {
        c.anchor(t_us, double(c.end) - c.trail());
        c.speed = napped ? c.speed : 1;
        c.lowest = INFINITY;
        c.window_us = t_us;
        return;
    }
    const double p = c.pos(t_us);
    if (p < double(c.first) || double(c.end) - p > 2 * c.trail() + MARGIN_MAX_S * rate) {
        // A backlog: what the reading would reach is gone or too old. The
        // reading jumps, a gap where the card is being read.
        if (was_read) capture_gap_seen();
        c.anchor(t_us, double(c.end) - c.trail());
        c.speed = 1;
        c.lowest = INFINITY;
        c.window_us = t_us;
        return;
    }
    const uint64_t since_us = t_us - c.window_us;
    if (since_us >= uint64_t(WINDOW_S * 1e6) && (!was_read || since_us >= uint64_t(HOLD_S * 1e6))) {
        // Ahead of the margin: read a little faster; short of it: slower.
        const double off = (c.lowest - c.margin) / c.trail();
        c.anchor(t_us, p);
        c.speed = 1 + std::clamp(off * MAX_TRIM, -MAX_TRIM, MAX_TRIM);
        c.lowest = INFINITY;
        c.window_us = t_us;
    }
}

double trail(uint64_t t_us) {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    const Capture& c = g_capture;
    return c.anchored ? double(c.end) - c.pos(t_us) : 0;
}

void set_buffer(size_t frames) {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    g_capture.buffer = std::max<size_t>(frames, 1);
}

void sleep() {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    Capture& c = g_capture;
    c.asleep = true;
    c.filling = false;
    c.anchored = false;
    c.queue.clear();
    c.first = c.end;
    c.starved = false;
    c.last = 128;
}

uint64_t read_at() {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    return g_capture.read_us;
}

bool waiting() {
    if (g_source != Source::DEVICE) return false;
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    return g_capture.starved;
}

long device_rate() {
    if (g_source != Source::DEVICE) return 0;
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    return g_capture.rate;
}

double reading_pace() {
    if (g_source != Source::DEVICE) return 0;
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    return double(g_capture.rate) * g_capture.speed;
}

// Untimed, the wait covers twice what is known of the way: the output's
// queue and the capture's trail; a sound server's buffers on both sides
// are of the same order (some 60 ms timed, 45 of them known).
constexpr double GUESS_FACTOR = 2;

double trail_ms() {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    const Capture& c = g_capture;
    return c.rate > 0 ? c.trail() * 1000 / c.rate : 0;
}

// How far the reading is behind where it should be, in ms: a backlog it
// reads through, which the servo takes a long time to win back. A chunk
// beyond the trail is the usual swing of a server's bursts.
double behind_ms() {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    const Capture& c = g_capture;
    if (!c.anchored || c.rate <= 0) return 0;
    const double lag = double(c.end) - c.pos(pc::clock::now());
    return std::max(0.0, lag - c.trail() - double(c.buffer)) * 1000 / c.rate;
}

unsigned delay_ms() {
    if (g_source != Source::DEVICE) return 0;
    const double trail = trail_ms();
    const double ms =
        g_delay_measured ? g_delay_ms + trail - g_delay_trail_ms : GUESS_FACTOR * (g_delay_ms + trail);
    return unsigned(std::ceil(std::max(ms, 0.0) + behind_ms()));
}

void lost() {
    if (g_source == Source::DEVICE) {
        g_source = Source::LOOPBACK;
        g_capture_lost = true;
    }
}

}  // namespace pc::input

namespace pc::sound {
void capture_buffer(size_t frames) { pc::input::set_buffer(frames); }
double capture_trail() { return pc::input::trail(pc::clock::now()); }
void push_capture(const uint8_t* samples, size_t n, int rate) {
    pc::input::push(samples, n, rate, pc::clock::now());
}
void capture_lost() { pc::input::lost(); }
void capture_sleep() { pc::input::sleep(); }
bool capture_wanted() { return pc::input::g_wake_wanted; }
uint64_t capture_read_at() { return pc::input::read_at(); }
void capture_gap() { pc::input::g_capture_gaps++; }
void input_delay(double ms, bool measured) {
    pc::input::g_delay_ms = std::max(ms, 0.0);
    pc::input::g_delay_trail_ms = pc::input::trail_ms();
    pc::input::g_delay_measured = measured;
}
void output_gap() { pc::input::g_output_gaps++; }
}  // namespace pc::sound

unsigned long sb_input_gaps() { return pc::input::g_capture_gaps; }
int sb_input_lost() { return pc::input::g_capture_lost ? 1 : 0; }
int sb_input_waiting() { return pc::input::waiting() ? 1 : 0; }
unsigned long sb_output_gaps() { return pc::input::g_output_gaps; }
long sb_input_rate() { return pc::input::device_rate(); }
double sb_input_pace() { return pc::input::reading_pace(); }
unsigned sb_input_delay_ms() { return pc::input::delay_ms(); }
