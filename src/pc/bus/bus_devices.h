// Inside the bus: how the devices reach the port table and each other.
// Tests use reset() and the device hooks directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc::opl2 {
class Chip;
}

namespace pc::bus {
using InFn = uint8_t (*)(uint16_t port);
using OutFn = void (*)(uint16_t port, uint8_t value);
// Puts a device on ports first..last; null handlers read 0xFF / ignore.
void attach(uint16_t first, uint16_t last, InFn in, OutFn out);
// Power-on state of every device, settings forgotten, nothing open.
void reset();
}  // namespace pc::bus

namespace pc::fm_port {
void attach();
opl2::Chip& chip();
}  // namespace pc::fm_port

namespace pc::dsp {
void attach(bool answers);  // false: VELATONE_INPUT=none
}

namespace pc::vga {
void attach();
}

namespace pc::lpt {
// Sinks: "lp", "file:PATH", "none"; "" picks the default.
bool configure(const std::string& printer, std::string& error);
void attach();
void check_idle();  // ends a job after 2 s without bytes
// Bytes came in since the last job ended: a page is going out.
bool job_open();
// The run ends before the program did: a job still coming in is dropped,
// said on standard error, so that no part of a page reaches the printer.
void abandon();
void finish();  // a job still open is handed on as it stands
}  // namespace pc::lpt

namespace pc::speaker {
void reset();
// Adds the square wave to n samples starting at sample position first.
void mix(int16_t* out, size_t n, uint64_t first);
}  // namespace pc::speaker

// The loopback's analogue path: card filters, then the DUT stages.
namespace pc::dut {
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
// The stage kinds, one row each.
struct Kind {
    const char* name;
    const char* fields;  // after "name:", as the user reads them
    bool has_f, has_db;  // fields: F (then an optional Q), then DB
    Biquad (*design)(double f_hz, double q, double db);
};
std::span<const Kind> kinds();
// Every kind with its fields ("lowpass:F[:Q], ..."), the last joined by last.
std::string kinds_list(const char* last);
constexpr size_t MAX_STAGES = 14;
// Parses VELATONE_DUT; false with a one-line message naming the bad stage,
// or saying there are more than MAX_STAGES.
bool parse(const std::string& text, std::vector<Biquad>& stages, std::string& error);
// The card's own path: 20 Hz first-order high-pass, 11 kHz Butterworth low-pass.
std::vector<Biquad> card_path();
// Gain of a chain at frequency f_hz, for scaling.
double magnitude(const std::vector<Biquad>& chain, double f_hz);

// A cascade run over the output as it is rendered. Whole blocks nobody
// looks into are applied as one linear map of the block (vectorised); the
// sample by sample recurrence runs only up to an instant that is read.
constexpr size_t JUMP = 256;
struct Chain {
    std::vector<Biquad> stages;
    size_t width = 0;               // states (2 a stage), padded to 8
    std::vector<float> state;       // z1, z2 of each stage
    float scale = 1;                // input units to the chain's
    std::vector<int16_t> pending;   // inputs not yet applied
    std::vector<float> jump_state;  // width x width, by column: the state's part
    std::vector<float> jump_input;  // JUMP x width, by input: each input's part
    float last = 0;                 // output at the newest applied input
};
void build(Chain& chain, const std::vector<Biquad>& stages, float scale);
void push(Chain& chain, const int16_t* x, size_t n);
// The chain's output at the newest input.
float output(Chain& chain);
// Tests: the plain C++ block kernel even where AVX2 is there.
void use_portable_kernel(bool on);
}  // namespace pc::dut

// VELATONE_INPUT=wav:PATH.
namespace pc::wav_input {
// False with a one-line message naming the setting.
bool open(const std::string& path, std::string& error);
void close();
double sample(uint64_t t_us);  // -1..1 at machine time t, looping
}  // namespace pc::wav_input

namespace pc::input {
// "device", "loopback", "wav:PATH", "silence", "none"; "" is the default
// for the host (loopback when headless).
bool configure(const std::string& input, const std::string& dut, bool headless, std::string& error);
void reset();
bool answers();                           // false for none
bool wants_output();                      // the loopback needs every output sample
void feed(const int16_t* out, size_t n);  // output samples, in order
uint8_t sample(uint64_t t_us);            // the ADC at machine time t
// The ADC's byte for v counts from midscale: rounded, clipped to 0..255,
// NaN as silence (128).
uint8_t adc(double v);
void push(const uint8_t* samples, size_t n, int rate);  // host capture
void lost();                                            // capture gone: loopback from now on
void sleep();                                           // the host closed the capture for now
uint64_t read_at();                                     // machine time the card last read it
}  // namespace pc::input

namespace pc::sound {
void reset();
bool configure(const Settings& s, std::string& error);
void finish();
uint64_t samples_at(uint64_t t_us);
// The 44-byte header of a 16-bit mono WAV at RATE holding that many samples,
// as VELATONE_RECORD writes it (veltool replay writes the same).
constexpr size_t WAV_HEADER = 44;
void wav_header(uint8_t* h, uint64_t samples);
}  // namespace pc::sound
