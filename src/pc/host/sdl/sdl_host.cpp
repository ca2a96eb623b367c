// The real-mode host: a window, keyboard, mouse, speakers and microphone.
//
// Everything runs on the machine's own thread, at its deadlines: every
// SERVICE_US of machine time the host lines machine time up with the wall
// clock, delivers the window's events, moves the rendered sound to the
// device and the captured sound to the card, and shows the screen when it
// has changed. A program that only waits blocks in SDL until an event or
// the next service is due.
// With both sound devices open it also times, once at start and within the
// banner's silence, the round trip from speakers to microphone (latency.h).
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/sdl/key_map.h"
#include "pc/host/sdl/latency.h"
#include "pc/host/sdl/resampler.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr const char* WINDOW_TITLE = "Velatone 1.43";
constexpr uint64_t SERVICE_US = 2000;       // sound, events and screen at least this often
constexpr uint64_t FRAME_US = 14000;        // the screen this often while it changes: over 60 Hz
constexpr int64_t AHEAD_SLEEP_US = 1000;    // machine time ahead of the wall clock: sleep
constexpr int64_t BEHIND_JUMP_US = 2000;    // behind it: jump
constexpr uint32_t IDLE_WAIT_MS = 100;      // a waiting program with a silent chip
constexpr uint64_t MIN_PRESS_US = 20000;    // a tap shorter than this is held this long
constexpr int OUT_RATE = 48000;
constexpr int OUT_FRAMES = 256;             // device buffer: 5.3 ms at 48 kHz
constexpr int QUEUE_MAX_US = 10000;         // sound queued ahead of the device
constexpr int QUEUE_PRIME_US = 4000;        // silence queued ahead against jitter
constexpr int QUEUE_TARGET_US = 4000;       // the level the ratio steers the queue to
constexpr double LEVEL_SMOOTHING = 0.002;   // per service: the level over about a second
constexpr double TRIM_PER_FRAME = 2e-6;     // ratio trim per frame off target: 10 s to settle
constexpr double MAX_TRIM = 1e-3;           // the worst crystals are some 100 ppm off
constexpr int IN_RATE = 44100;
constexpr int IN_FRAMES = 512;

uint64_t steady_us() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

class SdlHost;
SdlHost* g_sdl_host = nullptr;  // for the mouse driver's warp callback

class SdlHost final : public Host {
public:
    ~SdlHost() override { close(); }

    bool open(std::string& error) {
        // The machine handles SIGINT and SIGTERM itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = std::string("velatone: no display for the window (") + SDL_GetError() +
                    "); VELATONE_VIDEO=headless runs without one";
            return false;
        }
        video_ = true;
        // Twice the size when the desktop has room for it and a title bar.
        int scale = 1;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * screen::WIDTH &&
            usable.h >= 2 * screen::HEIGHT + 32)
            scale = 2;
        window_ = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   scale * screen::WIDTH, scale * screen::HEIGHT, SDL_WINDOW_RESIZABLE);
        if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!window_ || !renderer_) {
            error = std::string("velatone: cannot open the window (") + SDL_GetError() +
                    "); VELATONE_VIDEO=headless runs without one";
            return false;
        }
        SDL_SetWindowMinimumSize(window_, screen::WIDTH / 2, screen::HEIGHT / 2);
        SDL_StartTextInput();
        keys_.set_scroll_lock(SDL_GetModState() & KMOD_SCROLL);
        keyboard::set_shift(keys_.shift(uint16_t(SDL_GetModState())));
        g_sdl_host = this;
        mouse::on_set_position(&SdlHost::warp_thunk);
        SDL_ShowCursor(SDL_DISABLE);
        open_sound();
        present();
        return true;
    }

    void on_deadline(uint64_t now) override {
        keep_step(now);
        service(false);
        clock::set_deadline(clock::now() + SERVICE_US);
    }

    void wait_input() override {
        start(clock::now());  // a getch before the clock ever moved
        service(true);
        // Until the next service, or longer while the chip is silent: then
        // nothing can change until input arrives.
        uint64_t due = clock::deadline();
        int64_t left = int64_t(due) - int64_t(wall_machine_us());
        uint32_t ms = left <= 0 ? 0 : uint32_t((left + 999) / 1000);
        // A listening probe times the capture by its arrival: no long naps.
        if (silent_samples_ >= sound::RATE / 10 && !held_ && !probe_) ms = std::max(ms, IDLE_WAIT_MS);
        if (ms > 0) SDL_WaitEventTimeout(nullptr, int(ms));
        uint64_t wall = wall_machine_us();
        if (wall > clock::now()) clock::jump_to(wall);  // serves the deadlines passed
        pump_events();
    }

    void shutdown() override { close(); }
    bool real_time() const override { return true; }

private:
    // ---- time ---------------------------------------------------------
    // The wall clock as machine time: the two agree at the first deadline.
    uint64_t wall_machine_us() const { return steady_us() - wall_base_; }

    void start(uint64_t now) {
        if (started_) return;
        started_ = true;
        wall_base_ = steady_us() - now;
    }

    void keep_step(uint64_t now) {
        start(now);
        int64_t ahead = int64_t(now) - int64_t(wall_machine_us());
        if (ahead > AHEAD_SLEEP_US)
            std::this_thread::sleep_for(std::chrono::microseconds(ahead));
        else if (ahead < -BEHIND_JUMP_US)
            clock::jump_to(wall_machine_us());
    }

    void service(bool waiting) {
        pump_events();
        release_held_buttons();
        move_sound();
        update_pointer();
        // A waiting program draws nothing more: show what is there now.
        if (waiting || steady_us() - last_frame_us_ >= FRAME_US) present();
    }

    // ---- events -------------------------------------------------------
    void pump_events() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            close_window();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_window();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                present(true);
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                keyboard::set_shift(keys_.shift(uint16_t(SDL_GetModState())));
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Keys and buttons let go elsewhere never come back as up.
                keyboard::set_shift(keys_.shift(uint16_t(SDL_GetModState() & (KMOD_NUM | KMOD_CAPS))));
                buttons_ = held_ = 0;
                if (mouse::driver_present()) mouse::set_buttons(0);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT: {
            KeyTranslator::Out out = keys_.feed(e);
            if (e.type != SDL_TEXTINPUT) keyboard::set_shift(keys_.shift(e.key.keysym.mod));
            for (uint16_t w : out.words) keyboard::push(w);  // a full buffer drops it, as the BIOS does
            if (out.full_screen) toggle_full_screen();
            if (out.ctrl_break) keyboard::ctrl_break();
            break;
        }
        case SDL_MOUSEMOTION:
            move_mouse(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                      : e.button.button == SDL_BUTTON_RIGHT ? 2
                      : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                             : 0;
            if (!bit) break;
            move_mouse(e.button.x, e.button.y);
            if (e.type == SDL_MOUSEBUTTONDOWN) {
                buttons_ |= bit;
                held_ &= ~bit;
                pressed_at_[bit >> 1] = clock::now();
            } else if (clock::now() - pressed_at_[bit >> 1] < MIN_PRESS_US) {
                // The program reads the buttons by polling: a touchpad tap
                // or a quick click would come and go between two reads.
                held_ |= bit;
                break;
            } else {
                buttons_ &= ~bit;
            }
            if (mouse::driver_present()) mouse::set_buttons(buttons_);
            break;
        }
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // The driver lost the picture: build it again.
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = nullptr;
            present(true);
            break;
        case SDL_AUDIODEVICEREMOVED:
            device_removed(e.adevice.which, e.adevice.iscapture);
            break;
        default:
            break;
        }
    }

    void close_window() {
        sound::silence();
        end_run(0);
    }

    void toggle_full_screen() {
        full_screen_ = !full_screen_;
        SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        present(true);
    }

    // ---- mouse --------------------------------------------------------
    // Event coordinates arrive in screen pixels (the renderer's logical
    // size); the letterbox margins clamp to the edge.
    void move_mouse(int x, int y) {
        if (!mouse::driver_present()) return;
        x = std::clamp(x, 0, screen::width() - 1);
        y = std::clamp(y, 0, screen::height() - 1);
        mouse::set_position(x, y);
    }

    static void warp_thunk(int x, int y) {
        if (g_sdl_host) g_sdl_host->warp(x, y);
    }

    void warp(int x, int y) {
        if (!renderer_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) return;
        // The middle of the pixel, so the motion event it causes maps back to it.
        int wx, wy;
        SDL_RenderLogicalToWindow(renderer_, float(x) + 0.5f, float(y) + 0.5f, &wx, &wy);
        SDL_WarpMouseInWindow(window_, wx, wy);
    }

    void release_held_buttons() {
        int due = 0;
        for (int bit = 1; bit <= 4; bit <<= 1)
            if ((held_ & bit) && clock::now() - pressed_at_[bit >> 1] >= MIN_PRESS_US) due |= bit;
        if (!due) return;
        held_ &= ~due;
        buttons_ &= ~due;
        if (mouse::driver_present()) mouse::set_buttons(buttons_);
    }

    void update_pointer() {
        bool shown = mouse::driver_present() && mouse::pointer_shown();
        if (shown != pointer_shown_) {
            pointer_shown_ = shown;
            SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
        }
    }

    // ---- screen -------------------------------------------------------
    void present(bool force = false) {
        uint64_t gen = screen::generation();
        if (!force && shown_ && gen == shown_gen_) return;
        const int w = screen::width(), h = screen::height();
        if (!texture_ || w != tex_w_ || h != tex_h_) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, w, h);
            tex_w_ = w;
            tex_h_ = h;
            SDL_RenderSetLogicalSize(renderer_, w, h);  // letterboxed, aspect kept
            rgb_.resize(size_t(w) * size_t(h) * 3);
            shown_ = false;
        }
        if (!shown_ || gen != shown_gen_) {
            screen::render_rgb(rgb_.data());
            SDL_UpdateTexture(texture_, nullptr, rgb_.data(), w * 3);
        }
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
        shown_ = true;
        shown_gen_ = gen;
        last_frame_us_ = steady_us();
    }

    // ---- sound --------------------------------------------------------
    void open_sound() {
        const Settings& s = settings();
        const bool want_in = s.input.empty() || s.input == "device";
        if (!s.output_device && !want_in) return;
        std::string out_note = "none", in_note = "none";
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::string why = SDL_GetError();
            if (s.output_device) out_note = "none (" + why + "), silent";
            if (want_in) in_note = "none (" + why + "), loopback";
        } else {
            audio_ = true;
            if (s.output_device) out_note = open_output();
            if (want_in) in_note = open_input();
        }
        if (want_in && !in_dev_) sound::capture_lost();
        std::fprintf(stderr, "velatone: sound out: %s; sound in: %s\n", out_note.c_str(), in_note.c_str());
        // The card reads the capture device: how late it hears the tone
        // decides the shortest sweep step that measures the present one.
        if (in_dev_ && out_dev_)
            probe_ = std::make_unique<sdl::RoundTripProbe>(out_rate_, in_rate_, clock::now());
        else if (in_dev_)
            std::fprintf(stderr, "%s\n", sdl::round_trip_not_measured("no sound output device").c_str());
    }

    static std::string default_name(int capture) {
        char* name = nullptr;
        SDL_AudioSpec format;
        std::string n = "default device";
        if (SDL_GetDefaultAudioInfo(&name, &format, capture) == 0 && name) n = name;
        SDL_free(name);
        return n;
    }

    static std::string describe(const std::string& name, const SDL_AudioSpec& got) {
        return name + ", " + std::to_string(got.freq) + " Hz, " + std::to_string(got.samples) +
               "-frame buffer";
    }

    std::string open_output() {
        SDL_AudioSpec want{}, got{};
        want.freq = OUT_RATE;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = OUT_FRAMES;
        // The device's own rate, converted here: SDL's converter is not clean enough.
        out_dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (!out_dev_) return std::string("none (") + SDL_GetError() + "), silent";
        out_rate_ = got.freq;
        resampler_ = std::make_unique<sdl::Resampler>(sound::RATE, out_rate_);
        prime_queue();
        level_ = double(out_rate_) * QUEUE_TARGET_US / 1e6;
        SDL_PauseAudioDevice(out_dev_, 0);
        sound::set_device_output(true);
        return describe(default_name(0), got);
    }

    std::string open_input() {
        SDL_AudioSpec want{}, got{};
        want.freq = IN_RATE;
        want.format = AUDIO_U8;
        want.channels = 1;
        want.samples = IN_FRAMES;
        in_dev_ = SDL_OpenAudioDevice(nullptr, 1, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (!in_dev_) return std::string("none (") + SDL_GetError() + "), loopback";
        in_rate_ = got.freq;
        SDL_PauseAudioDevice(in_dev_, 0);
        return describe(default_name(1), got);
    }

    void prime_queue() {
        std::vector<float> prime(size_t(int64_t(out_rate_) * QUEUE_PRIME_US / 1000000), 0.0f);
        SDL_QueueAudio(out_dev_, prime.data(), uint32_t(prime.size() * sizeof(float)));
    }

    void move_sound() {
        const uint64_t now = clock::now();
        if (out_dev_) {
            sound::render_until(now);
            int16_t chip[2048];
            size_t n;
            while ((n = sound::take(chip, std::size(chip))) > 0) {
                resampler_->push(chip, n, out_buf_);
                bool silent = std::all_of(chip, chip + n, [](int16_t v) { return v == 0; });
                silent_samples_ = silent ? silent_samples_ + n : 0;
            }
            // The device's crystal and the machine's clock drift apart by
            // some parts per million: the resampling ratio follows the
            // queue's level, so the device plays at the machine's pace and
            // the tone keeps the machine's pitch. Only a queue run dry or
            // overfull (a stall) is mended by silence or by dropping the
            // oldest of what came, late already.
            const size_t max_frames = size_t(int64_t(out_rate_) * QUEUE_MAX_US / 1000000);
            const double target = double(out_rate_) * QUEUE_TARGET_US / 1e6;
            if (SDL_GetQueuedAudioSize(out_dev_) == 0 && !out_buf_.empty()) {
                prime_queue();
                level_ = target;
            }
            if (probe_) {
                // The chip's samples leave the converter this much later.
                const uint64_t lag = uint64_t(resampler_->delay_in_samples()) * 1000000 / sound::RATE;
                probe_->mix(out_buf_, rendered_to_ > lag ? rendered_to_ - lag : 0);
            }
            const size_t queued = SDL_GetQueuedAudioSize(out_dev_) / sizeof(float);
            if (silent_samples_ == 0) {
                level_ += (double(queued) - level_) * LEVEL_SMOOTHING;
                double trim = std::clamp((level_ - target) * TRIM_PER_FRAME, -MAX_TRIM, MAX_TRIM);
                resampler_->set_ratio(1 + trim);
            }
            const size_t room = queued >= max_frames ? 0 : max_frames - queued;
            const size_t skip = out_buf_.size() > room ? out_buf_.size() - room : 0;
            if (out_buf_.size() > skip)
                SDL_QueueAudio(out_dev_, out_buf_.data() + skip, uint32_t((out_buf_.size() - skip) * sizeof(float)));
            out_buf_.clear();
        } else {
            silent_samples_ = sound::RATE;  // nothing plays: no reason to wake for it
        }
        if (in_dev_) {
            uint8_t buf[4096];
            uint32_t got;
            while ((got = SDL_DequeueAudio(in_dev_, buf, sizeof buf)) > 0) {
                sound::push_capture(buf, got, in_rate_);
                if (probe_) probe_->captured(buf, got, now);
            }
        }
        rendered_to_ = now;
        std::string line;
        if (probe_ && probe_->finish(now, line)) {
            std::fprintf(stderr, "%s\n", line.c_str());
            probe_.reset();
        }
    }

    void probe_lost() {
        if (!probe_) return;
        std::fprintf(stderr, "%s\n", sdl::round_trip_not_measured("the sound device went away").c_str());
        probe_.reset();
    }

    void device_removed(SDL_AudioDeviceID id, bool capture) {
        if (capture && id == in_dev_ && in_dev_) {
            SDL_CloseAudioDevice(in_dev_);
            in_dev_ = 0;
            std::fputs("velatone: the sound input device went away: input is loopback now\n", stderr);
            sound::capture_lost();
            probe_lost();
        } else if (!capture && id == out_dev_ && out_dev_) {
            SDL_CloseAudioDevice(out_dev_);
            out_dev_ = 0;
            std::fputs("velatone: the sound output device went away: the tone is silent now\n", stderr);
            sound::set_device_output(false);
            probe_lost();
        }
    }

    void close() {
        if (g_sdl_host == this) {
            mouse::on_set_position(nullptr);
            g_sdl_host = nullptr;
        }
        if (out_dev_) {
            sound::set_device_output(false);
            SDL_CloseAudioDevice(out_dev_);
            out_dev_ = 0;
        }
        if (in_dev_) SDL_CloseAudioDevice(in_dev_);
        in_dev_ = 0;
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = nullptr;
        if (renderer_) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_ = false;
        if (video_) SDL_Quit();
        video_ = false;
    }

    using KeyTranslator = sdl::KeyTranslator;

    bool video_ = false, audio_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int tex_w_ = 0, tex_h_ = 0;
    std::vector<uint8_t> rgb_;
    bool shown_ = false;
    uint64_t shown_gen_ = 0;
    uint64_t last_frame_us_ = 0;
    bool full_screen_ = false;
    bool pointer_shown_ = false;
    int buttons_ = 0;
    int held_ = 0;                    // released, but held until MIN_PRESS_US has passed
    uint64_t pressed_at_[3] = {};     // machine time of each button's press (1, 2, 4)
    KeyTranslator keys_;

    bool started_ = false;
    uint64_t wall_base_ = 0;

    SDL_AudioDeviceID out_dev_ = 0, in_dev_ = 0;
    int out_rate_ = OUT_RATE, in_rate_ = IN_RATE;
    std::unique_ptr<sdl::Resampler> resampler_;
    std::vector<float> out_buf_;
    size_t silent_samples_ = 0;
    double level_ = 0;  // smoothed queue level, frames
    uint64_t rendered_to_ = 0;  // machine time the output taken so far reaches
    std::unique_ptr<sdl::RoundTripProbe> probe_;  // until its line is out
};

}  // namespace

std::unique_ptr<Host> make_sdl_host(std::string& error) {
    auto h = std::make_unique<SdlHost>();
    if (!h->open(error)) return nullptr;
    return h;
}

}  // namespace pc
