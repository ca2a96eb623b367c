// The SDL host's sound: the output device fed from the chip at the
// machine's pace (resampler.h), the capture device into the card, the
// start line that names them, and devices that go away while running.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "pc/host/sdl/sdl_host.h"
#include "pc/split.h"
#include "ports.h"

namespace pc {
namespace sdl {
namespace {

// The device buffers asked for: small enough for a round trip a sweep
// step can wait out, large enough for a sound server's own buffer, which
// PulseAudio sizes from it (at 5 ms it runs dry on a busy machine).
constexpr int OUT_BUFFER_MS = 10;
constexpr int IN_BUFFER_MS = 10;
constexpr uint64_t GAP_REPORT_US = 1000000;        // the gaps said at most this often
constexpr size_t ONSET_SILENCE = sound::RATE / 5;  // a tone after this much silence is timed
// The capture device's thread wakes for every chunk a sound server sends,
// some 400 a second through a null sink's monitor: with the chip silent
// and the card not reading for this long, the capture is closed until the
// chip sounds or the card reads again.
constexpr uint64_t CAPTURE_REST_US = 2000000;
// So does the output's, some 400 times a second with its short buffer:
// after this long of silence with nothing listening, it plays silence
// through a device opened with a long one, 40 times a second.
constexpr uint64_t OUTPUT_REST_US = 5000000;
constexpr int OUT_REST_BUFFER_MS = 100;

// The device's thread. The queue is made once the device says its
// buffer, while the device is still paused.
void play(void* queue, Uint8* stream, int len) {
    (*static_cast<std::unique_ptr<OutQueue>*>(queue))
        ->pull(reinterpret_cast<float*>(stream), size_t(len) / sizeof(float));
}
void play_silence(void*, Uint8* stream, int len) { SDL_memset(stream, 0, size_t(len)); }

// Frames of a buffer of ms at rate, a power of two as SDL's drivers prefer.
Uint16 buffer_frames(int rate, int ms) {
    int want = rate * ms / 1000, n = 64;
    while (n < want && n < 8192) n <<= 1;
    return Uint16(n);
}

// Frames of an output buffer of about ms at rate that last a whole number
// of microseconds: a sound server that times its sink by the microseconds
// of the chunks it renders (PulseAudio's null sink) counts each chunk short
// by the fraction and runs fast, 250 ppm with 512 frames at 48 kHz.
Uint16 output_frames(int rate, int ms) {
    int a = rate, b = 1000000;
    while (b) a = std::exchange(b, a % b);
    const int step = rate / a;  // the fewest frames of whole microseconds
    const int n = std::max(1, (rate * ms / 1000 + step / 2) / step) * step;
    return Uint16(std::min(n, 8192));
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::vector<std::string> device_names(int capture) {
    std::vector<std::string> names;
    int n = SDL_GetNumAudioDevices(capture);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, capture)) names.push_back(name);
    return names;
}

// The driver's default device by name, when the driver tells it and it is
// one of the devices listed; empty otherwise.
std::string default_device(int capture) {
    char* name = nullptr;
    SDL_AudioSpec format;
    std::string n;
    if (SDL_GetDefaultAudioInfo(&name, &format, capture) == 0 && name) n = name;
    SDL_free(name);
    std::vector<std::string> names = device_names(capture);
    if (std::find(names.begin(), names.end(), n) == names.end()) n.clear();
    return n;
}

// The rate and channels the device runs with, where the driver tells
// them: opened so, the sound server converts nothing (a server's downmix
// of two channels to one may add them: PipeWire's reads 3 dB high). Zero
// where it does not say.
SDL_AudioSpec device_format(int capture, const std::string& name) {
    SDL_AudioSpec dev_format{};
    if (name.empty()) {
        char* n = nullptr;
        int ok = SDL_GetDefaultAudioInfo(&n, &dev_format, capture);
        SDL_free(n);
        return ok == 0 ? dev_format : SDL_AudioSpec{};
    }
    std::vector<std::string> names = device_names(capture);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name && SDL_GetAudioDeviceSpec(int(i), capture, &dev_format) == 0) return dev_format;
    return SDL_AudioSpec{};
}

std::string name_list(const std::vector<std::string>& names) {
    if (names.empty()) return "there are none";
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + quoted(n);
    return s;
}

std::string output_setting() {
    return settings().output_name.empty() ? "device" : "device:" + settings().output_name;
}
std::string input_setting() {
    return settings().input_name.empty() ? "device" : "device:" + settings().input_name;
}

std::string describe(const std::string& name, const SDL_AudioSpec& got) {
    return name + ", " + std::to_string(got.freq) + " Hz, " + std::to_string(got.samples) + "-frame buffer";
}

// Opens the device named, else the driver's default. The default is
// opened by its name where the driver tells it, so the start line names
// the device that plays; when it has none, it is the driver's choice.
// Zero with why when nothing opens; opened says what did, and want and
// use are left as asked, to open the same again (use empty: the default).
SDL_AudioDeviceID open_device(int capture, const std::string& name, SDL_AudioSpec& want, int fallback_rate,
                              int buffer_ms, SDL_AudioSpec& got, std::string& opened, std::string& why,
                              std::string& use) {
    use = name.empty() ? default_device(capture) : name;
    const SDL_AudioSpec own = device_format(capture, use);
    want.freq = own.freq > 0 ? own.freq : fallback_rate;
    // The capture is read from its first channel; the output is one.
    if (capture && own.channels > 1 && own.channels <= 8) want.channels = own.channels;
    want.samples = capture ? buffer_frames(want.freq, buffer_ms) : output_frames(want.freq, buffer_ms);
    SDL_AudioDeviceID id = 0;
    if (!use.empty()) {
        id = SDL_OpenAudioDevice(use.c_str(), capture, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        opened = quoted(use);
    }
    if (!id && name.empty()) {
        id = SDL_OpenAudioDevice(nullptr, capture, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        opened = "the driver's default device";
        use.clear();
    }
    if (!id) why = SDL_GetError();
    return id;
}

// The drivers SDL tries before the one it started, with why each did not
// start: with a sound server down, SDL falls back to a driver whose
// devices are not the ones the user means, and that is what to say.
// Starts the drivers again one by one: only for a run that ends here or
// holds no device open. Empty when none was passed over.
std::string drivers_passed_over() {
    const char* d = SDL_GetCurrentAudioDriver();
    if (!d) return "";
    const std::string current = d;
    // SDL_AUDIODRIVER names the ones SDL tries, in its order; else SDL's own.
    std::vector<std::string> tried;
    if (const char* asked = std::getenv("SDL_AUDIODRIVER"))
        tried = split(asked, ',');
    else
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) tried.push_back(SDL_GetAudioDriver(i));
    std::string said;
    for (const std::string& name : tried) {
        if (SDL_strcasecmp(name.c_str(), current.c_str()) == 0) break;
        if (name == "disk" || name == "dummy") continue;  // never tried unless asked for
        if (SDL_AudioInit(name.c_str()) == 0) continue;   // it starts now
        said += (said.empty() ? "" : "; ") + name + ": " + SDL_GetError();
    }
    SDL_AudioInit(current.c_str());
    return said;
}

// A name that is not a device of the driver: the error lists those there
// are, and the sound servers that did not answer.
bool known(int capture, const std::string& name, const std::string& setting, std::string& error) {
    if (name.empty()) return true;
    std::vector<std::string> names = device_names(capture);
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    const char* d = SDL_GetCurrentAudioDriver();
    const std::string driver = d ? d : "?";
    const std::string passed = drivers_passed_over();
    error = "velatone: " + setting + ": no " + (capture ? "capture" : "output") + " device of that name in " +
            driver;
    if (!passed.empty()) error += " (the drivers before it did not start: " + passed + ")";
    error += "; the names are: " + name_list(names);
    return false;
}

}  // namespace

// Opens what the settings ask for and writes the start line into lines.
// False with the one-line error when a device the user named does not
// open; a default that does not open is said, not an error.
bool SdlHost::open_sound(std::string& error, std::vector<std::string>& lines) {
    const Settings& s = settings();
    const bool want_in = s.input.empty() || s.input == "device";
    const bool in_named = s.input == "device";
    std::string out_note = "none", in_note;
    std::string driver;
    if (s.output_device || want_in) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::string why = SDL_GetError();
            if (s.output_named || in_named) {
                error =
                    std::string("velatone: ") + (s.output_named ? "VELATONE_OUTPUT=" : "VELATONE_INPUT=") +
                    (s.output_named ? output_setting() : input_setting()) + ": no sound driver (" + why + ")";
                return false;
            }
            if (s.output_device) {
                out_note = "none (no sound driver: " + why + "), silent";
                output_lost_ = true;
            }
            if (want_in) simulated_note_ = "no sound driver: " + why;
        } else {
            audio_ = true;
            const char* d = SDL_GetCurrentAudioDriver();
            driver = d ? d : "?";
            if (s.output_device && !open_output(out_note, error)) return false;
            if (want_in && !open_input(in_note, error)) return false;
        }
    }
    if (want_in && !in_dev_) {
        input_simulated_ = true;
        sound::capture_lost();
    }
    if (!want_in || input_simulated_) in_note = input_note();
    lines.push_back("velatone: sound driver " + (driver.empty() ? std::string("none") : driver) +
                    "; out: " + out_note + "; in: " + in_note);
    // The card reads the capture device: how late it hears the tone is
    // how long each sweep step waits before it reads.
    if (in_dev_ && out_dev_) {
        // Until timed, sweep steps wait on a guess from the queue ahead of
        // the output device and the capture's trail.
        sound::input_delay(1000.0 * double(out_queue_->reserve()) / out_rate_, false);
        probe_ = std::make_unique<RoundTripProbe>(out_rate_, in_rate_, clock::now(), OUT_BUFFER_MS);
        onset_ = std::make_unique<OnsetTimer>(in_rate_);
    } else if (in_dev_)
        lines.push_back(round_trip_not_measured("no sound output device"));
    return true;
}

// The input when it is not a capture device, as the start line says it.
std::string SdlHost::input_note() const {
    const Settings& s = settings();
    const std::string dut = s.dut.empty() ? "DUT: none (a cable)" : "DUT: " + s.dut;
    if (input_simulated_) return "simulated loopback (" + simulated_note_ + "), " + dut;
    if (s.input == "loopback") return "loopback, " + dut;
    if (s.input == "none") return "none (no DSP)";
    return s.input;  // silence, wav:PATH
}

static SDL_AudioSpec mono(SDL_AudioFormat format) {
    SDL_AudioSpec wanted{};
    wanted.format = format;
    wanted.channels = 1;
    return wanted;
}

bool SdlHost::open_output(std::string& note, std::string& error) {
    const Settings& s = settings();
    const std::string setting = "VELATONE_OUTPUT=" + output_setting();
    if (!known(0, s.output_name, setting, error)) return false;
    SDL_AudioSpec want = mono(AUDIO_F32SYS), got{};
    want.callback = play;
    want.userdata = &out_queue_;
    std::string opened, why;
    out_dev_ = open_device(0, s.output_name, want, OUT_RATE, OUT_BUFFER_MS, got, opened, why, out_use_);
    if (!out_dev_) {
        if (s.output_named) {
            error = "velatone: " + setting + ": the output device does not open (" + why + ")";
            return false;
        }
        note = "none (" + why + "), silent";
        output_lost_ = true;
        return true;
    }
    out_rate_ = got.freq;
    out_want_ = want;
    out_want_.freq = got.freq;
    resampler_ = std::make_unique<Resampler>(sound::RATE, out_rate_);
    out_queue_ = std::make_unique<OutQueue>(out_rate_, got.samples);
    servo_ = std::make_unique<PaceServo>(out_rate_);
    SDL_PauseAudioDevice(out_dev_, 0);
    sound::set_device_output(true);
    note = describe(opened, got);
    return true;
}

bool SdlHost::open_input(std::string& note, std::string& error) {
    std::string opened, why;
    const Settings& s = settings();
    const std::string setting = "VELATONE_INPUT=" + input_setting();
    if (!known(1, s.input_name, setting, error)) return false;
    in_want_ = mono(AUDIO_U8);
    SDL_AudioSpec got{};
    // A driver that does not tell the source's rate most likely runs it
    // at the output's.
    in_dev_ = open_device(1, s.input_name, in_want_, out_dev_ ? out_rate_ : IN_RATE, IN_BUFFER_MS, got,
                          opened, why, in_use_);
    if (!in_dev_) {
        // Measuring a simulated cable where the user asked for the
        // microphone would draw a curve of something not there.
        if (s.input == "device") {
            error = "velatone: " + setting + ": the capture device does not open (" + why + ")";
            return false;
        }
        simulated_note_ = "no capture device opens: " + why;
        return true;
    }
    took_capture(got);
    note = describe(opened, got);
    if (in_channels_ > 1) note += ", the first of " + std::to_string(in_channels_) + " channels";
    return true;
}

void SdlHost::took_capture(const SDL_AudioSpec& got) {
    in_rate_ = got.freq;
    in_channels_ = std::max<int>(got.channels, 1);
    sound::capture_buffer(got.samples);
    SDL_PauseAudioDevice(in_dev_, 0);
}

// Only with the output open: the chip's sound wakes the capture before its
// echo comes back, so a sweep's first tone is still timed. A reading that
// wakes it waits for it, as for a late chunk, without a gap.
void SdlHost::rest_capture(uint64_t now_us) {
    if (in_resting_) {
        if (silent_samples_ == 0 || sound::capture_wanted()) wake_capture();
        return;
    }
    if (!in_dev_ || !out_dev_ || probe_ || (onset_ && onset_->active())) return;
    if (silent_samples_ < CAPTURE_REST_US * sound::RATE / 1000000) return;
    if (now_us - std::min(now_us, sound::capture_read_at()) < CAPTURE_REST_US) return;
    SDL_CloseAudioDevice(in_dev_);
    in_dev_ = 0;
    in_resting_ = true;
    sound::capture_sleep();
}

// The same device as before, as it was asked for; one that does not open
// again is lost, as one that went away.
void SdlHost::wake_capture() {
    in_resting_ = false;
    SDL_AudioSpec got{};
    in_dev_ = SDL_OpenAudioDevice(in_use_.empty() ? nullptr : in_use_.c_str(), 1, &in_want_, &got,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (in_dev_)
        took_capture(got);
    else
        lose_input(std::string("does not open again (") + SDL_GetError() + ")");
}

// The device that plays silence opens once, before the short one is first
// closed, and stays open: a sound server's sink never idles (one that did
// would take seconds to start again), and closing it would wait for its
// long buffer to play out while the tone is due. The queue stays too,
// held to its reserve of silence meanwhile.
void SdlHost::rest_output() {
    if (out_resting_ || out_rest_failed_ || !out_dev_ || in_dev_ || probe_) return;
    if (silent_samples_ < OUTPUT_REST_US * sound::RATE / 1000000) return;
    if (!out_idle_dev_) {
        SDL_AudioSpec want = out_want_, got{};
        want.callback = play_silence;
        want.userdata = nullptr;
        want.samples = output_frames(out_rate_, OUT_REST_BUFFER_MS);
        out_idle_dev_ = SDL_OpenAudioDevice(out_use_.empty() ? nullptr : out_use_.c_str(), 0, &want, &got, 0);
        out_rest_failed_ = !out_idle_dev_;
        if (out_rest_failed_) return;  // the short one plays on
        SDL_PauseAudioDevice(out_idle_dev_, 0);
    }
    SDL_CloseAudioDevice(out_dev_);
    out_dev_ = std::exchange(out_idle_dev_, 0);
    out_resting_ = true;
}

void SdlHost::wake_output() {
    out_resting_ = false;
    SDL_AudioSpec want = out_want_, got{};
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(out_use_.empty() ? nullptr : out_use_.c_str(), 0, &want, &got, 0);
    if (!id) {
        lose_output(std::string("does not open again (") + SDL_GetError() + ")");
        return;
    }
    servo_->skipped();  // its frames count on from where the short one stopped
    SDL_PauseAudioDevice(id, 0);
    out_idle_dev_ = std::exchange(out_dev_, id);
}

void SdlHost::move_sound() {
    const uint64_t now_us = clock::now();
    if (out_dev_) {
        sound::render_until(now_us);
        int16_t chip[2048];
        size_t n, taken = 0;
        long onset = -1;  // the first sound after silence, among the samples taken now
        while ((n = sound::take(chip, std::size(chip))) > 0) {
            resampler_->push(chip, n, out_buf_);
            bool silent = true;
            for (size_t i = 0; i < n; ++i) {
                if (chip[i] == 0) {
                    ++quiet_run_;
                    continue;
                }
                if (quiet_run_ >= ONSET_SILENCE && onset < 0) onset = long(taken + i);
                quiet_run_ = 0;
                silent = false;
            }
            silent_samples_ = silent ? silent_samples_ + n : 0;
            taken += n;
        }
        // The chip's samples taken now end at now.
        if (onset >= 0 && onset_ && !(probe_ && probe_->active()))
            onset_->start(now_us - uint64_t(taken - size_t(onset)) * 1000000 / sound::RATE);
        if (probe_) {
            // The chip's samples leave the converter this much later.
            const uint64_t lag = uint64_t(resampler_->delay_in_samples()) * 1000000 / sound::RATE;
            probe_->mix(out_buf_, rendered_to_ > lag ? rendered_to_ - lag : 0);
            probe_->output_taken(out_queue_->consumed(), now_us);
        }
        if (out_resting_ && silent_samples_ == 0) wake_output();
        if (out_dev_ && !out_buf_.empty() && out_queue_->push(out_buf_.data(), out_buf_.size()))
            servo_->restart();
        out_buf_.clear();
        // The device's crystal and the machine's clock drift apart by
        // some parts per million: the resampling ratio follows the
        // device's rate, so it plays at the machine's pace and the tone
        // keeps the machine's pitch. The level counts only while there
        // is sound: silence is held to the reserve.
        uint64_t pulled_at, pulled;
        out_queue_->last_pull(pulled_at, pulled);
        servo_->device_took(pulled, pulled_at);
        if (silent_samples_ == 0) {
            // What the machine has not made yet because it is behind the
            // wall clock (up to a few ms, then it jumps) counts as queued.
            const double behind = double(int64_t(wall_machine_us()) - int64_t(now_us)) * out_rate_ / 1e6;
            servo_->feed(double(out_queue_->level()) + behind, now_us);
        }
        resampler_->set_ratio(servo_->ratio());
        if (out_queue_->gaps() != out_gaps_) servo_->skipped();
        for (unsigned long g = out_queue_->gaps(); out_gaps_ < g; ++out_gaps_) sound::output_gap();
    } else {
        silent_samples_ = sound::RATE;  // nothing plays: no reason to wake for it
    }
    rest_capture(now_us);
    rest_output();
    if (in_dev_) {
        uint8_t buf[4096];
        uint32_t got;
        const uint32_t whole = uint32_t(sizeof buf - sizeof buf % size_t(in_channels_));
        while ((got = SDL_DequeueAudio(in_dev_, buf, whole)) > 0) {
            if (in_channels_ > 1) {
                got /= uint32_t(in_channels_);
                for (uint32_t i = 0; i < got; ++i) buf[i] = buf[i * uint32_t(in_channels_)];
            }
            sound::push_capture(buf, got, in_rate_);
            if (probe_) probe_->captured(buf, got, now_us, sound::capture_trail());
            if (onset_ && onset_->active()) {
                const bool grown = onset_->longest() >= 0;
                const double ms = onset_->captured(buf, got, now_us, sound::capture_trail());
                if (ms >= 0) timed_round_trip(ms, grown);
            }
        }
    }
    rendered_to_ = now_us;
    std::string line;
    if (probe_ && probe_->finish(now_us, line)) {
        if (probe_->measured_ms() >= 0) {
            sound::input_delay(probe_->wait_ms(), true);
            onset_->known(probe_->measured_ms());
        } else
            line += guessed_wait(sb_input_delay_ms());
        std::fprintf(stderr, "%s\n", line.c_str());
        probe_.reset();
    }
    report_gaps(now_us);
}

// While the sound skips, once a second at most: a measurement taken
// across a gap is not of the signal, and the tone heard had a hole.
void SdlHost::report_gaps(uint64_t now_us) {
    const unsigned long out = sb_output_gaps(), in = sb_input_gaps();
    if (out == said_out_gaps_ && in == said_in_gaps_) return;
    if (said_at_ && now_us - said_at_ < GAP_REPORT_US) return;
    auto times = [](unsigned long n) { return std::to_string(n) + (n == 1 ? " time" : " times"); };
    std::string what;
    if (out != said_out_gaps_)
        what = "the sound output skipped " + times(out - said_out_gaps_) + " (ran dry or stalled)";
    if (in != said_in_gaps_)
        what += (what.empty() ? "the sound input skipped " : ", the sound input ") +
                times(in - said_in_gaps_) + " (samples late or lost)";
    std::fprintf(stderr, "velatone: %s; since the start: output %lu, input %lu\n", what.c_str(), out, in);
    said_out_gaps_ = out;
    said_in_gaps_ = in;
    said_at_ = now_us;
}

// A tone that started after silence came back later than any round trip
// timed so far (or is the first timed): every sweep step waits it from now.
void SdlHost::timed_round_trip(double ms, bool grown) {
    sound::input_delay(ms + OUT_BUFFER_MS, true);
    std::fprintf(stderr, "%s\n", round_trip_line(ms, sb_input_delay_ms(), grown).c_str());
}

void SdlHost::probe_lost() {
    if (!probe_) return;
    std::string line = round_trip_not_measured("the sound device went away");
    if (in_dev_) line += guessed_wait(sb_input_delay_ms());
    std::fprintf(stderr, "%s\n", line.c_str());
    probe_.reset();
}

void SdlHost::device_removed(SDL_AudioDeviceID id, bool capture) {
    if (capture && id == in_dev_ && in_dev_) {
        lose_input("went away");
    } else if (!capture && id == out_idle_dev_ && out_idle_dev_) {
        SDL_CloseAudioDevice(out_idle_dev_);  // the short one says it
        out_idle_dev_ = 0;
    } else if (!capture && id == out_dev_ && out_dev_) {
        lose_output("went away");
    }
}

// The capture went away or does not open again: the simulated loopback
// from now on, said.
void SdlHost::lose_input(const std::string& how) {
    if (in_dev_) SDL_CloseAudioDevice(in_dev_);
    in_dev_ = 0;
    in_resting_ = false;
    std::fprintf(stderr, "velatone: the sound input device %s: input is simulated loopback now\n",
                 how.c_str());
    sound::capture_lost();
    input_simulated_ = true;
    update_title();
    probe_lost();
}

// The same for the output: the tone is silent from now on.
void SdlHost::lose_output(const std::string& how) {
    for (SDL_AudioDeviceID* d : {&out_dev_, &out_idle_dev_})
        if (*d) SDL_CloseAudioDevice(std::exchange(*d, 0));
    out_resting_ = false;
    std::fprintf(stderr, "velatone: the sound output device %s: the tone is silent now\n", how.c_str());
    if (in_resting_) wake_capture();  // only the chip's sound let it rest
    sound::set_device_output(false);
    output_lost_ = true;
    update_title();
    probe_lost();
}

}  // namespace sdl

void list_sound_devices() {
    std::string driver, why, passed;
    std::vector<std::string> lists[2];
    std::string defaults[2], opens[2];
    {
        sdl::QuietStderr quiet;
        sdl::quiet_sdl();
        if (SDL_Init(SDL_INIT_AUDIO) == 0) {
            const char* d = SDL_GetCurrentAudioDriver();
            driver = d ? d : "?";
            for (int capture = 0; capture < 2; ++capture) {
                lists[capture] = sdl::device_names(capture);
                defaults[capture] = sdl::default_device(capture);
                if (!lists[capture].empty()) continue;
                // Nothing listed: whether the driver's default opens.
                SDL_AudioSpec want{}, got{};
                want.freq = sdl::OUT_RATE;
                want.format = AUDIO_F32SYS;
                want.channels = 1;
                want.samples = 512;
                want.callback = [](void*, Uint8* s, int len) { SDL_memset(s, 0, size_t(len)); };
                SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, capture, &want, &got, 0);
                opens[capture] = id ? "" : SDL_GetError();
                if (id) SDL_CloseAudioDevice(id);
            }
            passed = sdl::drivers_passed_over();
        } else {
            why = SDL_GetError();
        }
        SDL_Quit();
    }
    if (driver.empty()) {
        std::printf("sound driver: none (%s)\n", why.c_str());
        return;
    }
    std::printf("sound driver: %s\n", driver.c_str());
    if (!passed.empty()) std::printf("  (the drivers before it did not start: %s)\n", passed.c_str());
    for (int capture = 0; capture < 2; ++capture) {
        std::printf("%s devices:\n", capture ? "capture" : "output");
        if (lists[capture].empty()) {
            if (opens[capture].empty())
                std::printf("  none listed (device opens the driver's default)\n");
            else
                std::printf("  none listed, and the driver's default does not open (%s)\n",
                            opens[capture].c_str());
        }
        for (const std::string& n : lists[capture])
            std::printf("  %s%s\n", n.c_str(), n == defaults[capture] ? "  (default)" : "");
    }
}
}  // namespace pc
