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
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
constexpr const char* TITLE_DASH = " \xE2\x80\x94 ";  // an em dash between blanks
constexpr int TITLE_BAR = 32;              // a window manager's title bar, when it does not say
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

// The libraries under SDL (ALSA, JACK, Wayland's client) write their own
// complaints straight to standard error while SDL probes them, and SDL logs
// its own: the user reads Velatone's lines only.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

void no_log(void*, int, SDL_LogPriority, const char*) {}

void quiet_sdl() {
    SDL_LogSetOutputFunction(no_log, nullptr);
    // The machine handles SIGINT, SIGHUP and SIGTERM itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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

std::string name_list(const std::vector<std::string>& names) {
    if (names.empty()) return "there are none";
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + quoted(n);
    return s;
}

// SDL_VIDEODRIVER may name one driver or a comma-separated list.
bool video_driver_asked(const char* driver) {
    const char* v = std::getenv("SDL_VIDEODRIVER");
    if (!v) return false;
    std::string list = v;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        if (SDL_strcasecmp(list.substr(at, end - at).c_str(), driver) == 0) return true;
        at = end + 1;
    }
    return false;
}

bool no_display_driver(const char* driver) {
    return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

class SdlHost;
SdlHost* g_sdl_host = nullptr;  // for the mouse driver's warp callback

class SdlHost final : public Host {
public:
    ~SdlHost() override { close(); }

    bool open(std::string& error) {
        const std::string no_window = "; VELATONE_VIDEO=headless runs without one";
        std::vector<std::string> lines;  // said once the libraries are quiet again
        {
            QuietStderr quiet;
            quiet_sdl();
            SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
            if (SDL_Init(SDL_INIT_VIDEO) != 0) {
                error = std::string("velatone: no display for the window (") + SDL_GetError() + ")" + no_window;
                return false;
            }
            video_ = true;
            // With no display SDL falls back to a driver that shows nothing:
            // a window nobody sees would run for ever.
            const char* driver = SDL_GetCurrentVideoDriver();
            if (no_display_driver(driver) && !video_driver_asked(driver)) {
                error = std::string("velatone: no display for the window (") +
                        (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")
                             ? "the display does not answer"
                             : "neither DISPLAY nor WAYLAND_DISPLAY is set") +
                        ")" + no_window;
                return false;
            }
            // The picture is 640 x 480 in 16 colours: the window's own
            // surface shows it without loading a GPU rendering stack.
            if (driver && SDL_strcasecmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            if (!open_sound(error, lines)) return false;
            if (!open_window()) {
                error = std::string("velatone: cannot open the window (") + SDL_GetError() + ")" + no_window;
                return false;
            }
        }
        for (const std::string& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
        SDL_StartTextInput();
        keys_.set_scroll_lock(SDL_GetModState() & KMOD_SCROLL);
        keyboard::set_shift(keys_.shift(uint16_t(SDL_GetModState())));
        g_sdl_host = this;
        mouse::on_set_position(&SdlHost::warp_thunk);
        SDL_ShowCursor(SDL_DISABLE);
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
    // Event coordinates arrive in window coordinates: to physical pixels,
    // then to the picture's; the black margins clamp to the edge.
    void move_mouse(int x, int y) {
        if (!mouse::driver_present() || dest_.w <= 0 || dest_.h <= 0) return;
        const double px = x * ratio_ - dest_.x, py = y * ratio_ - dest_.y;
        int sx = int(std::floor(px * screen::width() / dest_.w));
        int sy = int(std::floor(py * screen::height() / dest_.h));
        sx = std::clamp(sx, 0, screen::width() - 1);
        sy = std::clamp(sy, 0, screen::height() - 1);
        mouse::set_position(sx, sy);
    }

    static void warp_thunk(int x, int y) {
        if (g_sdl_host) g_sdl_host->warp(x, y);
    }

    void warp(int x, int y) {
        if (!window_ || dest_.w <= 0 || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) return;
        // The middle of the pixel, so the motion event it causes maps back to it.
        const double px = dest_.x + (x + 0.5) * dest_.w / screen::width();
        const double py = dest_.y + (y + 0.5) * dest_.h / screen::height();
        SDL_WarpMouseInWindow(window_, int(px / ratio_), int(py / ratio_));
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
    // Physical pixels per window coordinate (above 1 on a high-density
    // display whose desktop counts in larger units).
    double pixel_ratio() const {
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GetWindowSizeInPixels(window_, &pw, &ph);
        return w > 0 && pw > 0 ? double(pw) / w : 1.0;
    }

    bool open_window() {
        window_ = SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen::WIDTH,
                                   screen::HEIGHT, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!window_) return false;
        const double r = pixel_ratio();
        int factor = settings().scale > 0 ? settings().scale : 1;
        SDL_Rect usable;
        const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
        if (settings().scale <= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0) {
            // The largest whole factor whose window, frame included, fits
            // the desktop's usable area, counted in physical pixels.
            // The frame is known only once a window manager has framed the
            // window; until then a title bar is allowed for.
            int top = 0, left = 0, bottom = 0, right = 0;
            if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0 || top + bottom == 0) {
                top = TITLE_BAR;
                left = bottom = right = 0;
            }
            const int w = int((usable.w - left - right) * r), h = int((usable.h - top - bottom) * r);
            factor = std::max(1, std::min(w / screen::WIDTH, h / screen::HEIGHT));
        }
        SDL_SetWindowMinimumSize(window_, int(screen::WIDTH / r + 0.5), int(screen::HEIGHT / r + 0.5));
        SDL_SetWindowSize(window_, int(factor * screen::WIDTH / r + 0.5), int(factor * screen::HEIGHT / r + 0.5));
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        SDL_ShowWindow(window_);
        return SDL_GetWindowSurface(window_) != nullptr;
    }

    // What the window shows beside the program's own picture: a sound
    // device that is not what the user would take it for.
    std::string title() const {
        std::string notes;
        if (output_lost_) notes = "output: none";
        if (input_simulated_) notes += (notes.empty() ? "" : ", ") + std::string("input: simulated loopback");
        return notes.empty() ? WINDOW_TITLE : WINDOW_TITLE + std::string(TITLE_DASH) + notes;
    }

    void update_title() {
        if (window_) SDL_SetWindowTitle(window_, title().c_str());
    }

    // Where the picture goes in a window of w x h pixels: whole factors,
    // centred on black, unless VELATONE_SCALE=fit asks it to fill the
    // window with its aspect kept. Text and graphics share the factor.
    void place(int w, int h) {
        const int sw = screen::width(), sh = screen::height();
        if (settings().scale == Settings::SCALE_FIT) {
            const double k = std::min(double(w) / sw, double(h) / sh);
            dest_.w = std::max(1, int(sw * k + 0.5));
            dest_.h = std::max(1, int(sh * k + 0.5));
        } else {
            const int k = std::max(1, std::min(w / screen::WIDTH, h / screen::HEIGHT));
            dest_.w = sw * k;
            dest_.h = sh * k;
        }
        dest_.x = (w - dest_.w) / 2;
        dest_.y = (h - dest_.h) / 2;
    }

    void present(bool force = false) {
        uint64_t gen = screen::generation();
        if (!force && shown_ && gen == shown_gen_) return;
        SDL_Surface* win = SDL_GetWindowSurface(window_);  // new after every resize
        if (!win) return;
        const int w = screen::width(), h = screen::height();
        if (!picture_ || picture_->w != w || picture_->h != h || picture_->format->format != win->format->format) {
            if (picture_) SDL_FreeSurface(picture_);
            picture_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, win->format->BitsPerPixel, win->format->format);
            if (!picture_) return;
            rgb_.resize(size_t(w) * size_t(h) * 3);
            shown_ = false;
        }
        if (!shown_ || gen != shown_gen_) {
            screen::render_rgb(rgb_.data());
            SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB24, rgb_.data(), w * 3, picture_->format->format,
                              picture_->pixels, picture_->pitch);
        }
        place(win->w, win->h);
        // Events come in window coordinates; the surface may count in
        // physical pixels (a high-density display) or in the same units.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        ratio_ = ww > 0 ? double(win->w) / ww : 1.0;
        const Uint32 black = SDL_MapRGB(win->format, 0, 0, 0);
        const SDL_Rect bars[4] = {{0, 0, win->w, dest_.y},
                                  {0, dest_.y + dest_.h, win->w, win->h - dest_.y - dest_.h},
                                  {0, dest_.y, dest_.x, dest_.h},
                                  {dest_.x + dest_.w, dest_.y, win->w - dest_.x - dest_.w, dest_.h}};
        for (const SDL_Rect& b : bars)
            if (b.w > 0 && b.h > 0) SDL_FillRect(win, &b, black);
        SDL_Rect d = dest_;
        SDL_BlitScaled(picture_, nullptr, win, &d);
        SDL_UpdateWindowSurface(window_);
        shown_ = true;
        shown_gen_ = gen;
        last_frame_us_ = steady_us();
    }

    // ---- sound --------------------------------------------------------
    // Opens what the settings ask for and writes the start line into lines.
    // False with the one-line error when a device the user named does not
    // open; a default that does not open is said, not an error.
    bool open_sound(std::string& error, std::vector<std::string>& lines) {
        const Settings& s = settings();
        const bool want_in = s.input.empty() || s.input == "device";
        const bool in_named = s.input == "device";
        std::string out_note = "none", in_note;
        std::string driver;
        if (s.output_device || want_in) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                std::string why = SDL_GetError();
                if (s.output_named || in_named) {
                    error = std::string("velatone: ") + (s.output_named ? "VELATONE_OUTPUT=" : "VELATONE_INPUT=") +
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
        // The card reads the capture device: how late it hears the tone
        // decides the shortest sweep step that measures the present one.
        if (in_dev_ && out_dev_)
            probe_ = std::make_unique<sdl::RoundTripProbe>(out_rate_, in_rate_, clock::now());
        else if (in_dev_)
            lines.push_back(sdl::round_trip_not_measured("no sound output device"));
        return true;
    }

    static std::string output_setting() {
        return settings().output_name.empty() ? "device" : "device:" + settings().output_name;
    }
    static std::string input_setting() {
        return settings().input_name.empty() ? "device" : "device:" + settings().input_name;
    }

    // The input when it is not a capture device, as the start line says it.
    std::string input_note() const {
        const Settings& s = settings();
        const std::string dut = s.dut.empty() ? "DUT: none (a cable)" : "DUT: " + s.dut;
        if (input_simulated_) return "simulated loopback (" + simulated_note_ + "), " + dut;
        if (s.input == "loopback") return "loopback, " + dut;
        if (s.input == "none") return "none (no DSP)";
        return s.input;  // silence, wav:PATH
    }

    static std::string describe(const std::string& name, const SDL_AudioSpec& got) {
        return name + ", " + std::to_string(got.freq) + " Hz, " + std::to_string(got.samples) + "-frame buffer";
    }

    // Opens the device named, else the driver's default. The default is
    // opened by its name where the driver tells it, so the start line names
    // the device that plays; when it has none, it is the driver's choice.
    // Zero with why when nothing opens; opened says what did.
    static SDL_AudioDeviceID open_device(int capture, const std::string& name, const SDL_AudioSpec& want,
                                         SDL_AudioSpec& got, std::string& opened, std::string& why) {
        std::string use = name.empty() ? default_device(capture) : name;
        SDL_AudioDeviceID id = 0;
        if (!use.empty()) {
            id = SDL_OpenAudioDevice(use.c_str(), capture, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            opened = quoted(use);
        }
        if (!id && name.empty()) {
            id = SDL_OpenAudioDevice(nullptr, capture, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            opened = "the driver's default device";
        }
        if (!id) why = SDL_GetError();
        return id;
    }

    // A name that is not a device of the driver: the error lists those there are.
    static bool known(int capture, const std::string& name, const std::string& setting, std::string& error) {
        if (name.empty()) return true;
        std::vector<std::string> names = device_names(capture);
        if (std::find(names.begin(), names.end(), name) != names.end()) return true;
        error = "velatone: " + setting + ": no " + (capture ? "capture" : "output") +
                " device of that name; the names are: " + name_list(names);
        return false;
    }

    bool open_output(std::string& note, std::string& error) {
        const Settings& s = settings();
        const std::string setting = "VELATONE_OUTPUT=" + output_setting();
        if (!known(0, s.output_name, setting, error)) return false;
        SDL_AudioSpec want{}, got{};
        want.freq = OUT_RATE;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = OUT_FRAMES;
        // The device's own rate, converted here: SDL's converter is not clean enough.
        std::string opened, why;
        out_dev_ = open_device(0, s.output_name, want, got, opened, why);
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
        resampler_ = std::make_unique<sdl::Resampler>(sound::RATE, out_rate_);
        prime_queue();
        level_ = double(out_rate_) * QUEUE_TARGET_US / 1e6;
        SDL_PauseAudioDevice(out_dev_, 0);
        sound::set_device_output(true);
        note = describe(opened, got);
        return true;
    }

    bool open_input(std::string& note, std::string& error) {
        const Settings& s = settings();
        const std::string setting = "VELATONE_INPUT=" + input_setting();
        if (!known(1, s.input_name, setting, error)) return false;
        SDL_AudioSpec want{}, got{};
        want.freq = IN_RATE;
        want.format = AUDIO_U8;
        want.channels = 1;
        want.samples = IN_FRAMES;
        std::string opened, why;
        in_dev_ = open_device(1, s.input_name, want, got, opened, why);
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
        in_rate_ = got.freq;
        SDL_PauseAudioDevice(in_dev_, 0);
        note = describe(opened, got);
        return true;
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
            std::fputs("velatone: the sound input device went away: input is simulated loopback now\n", stderr);
            sound::capture_lost();
            input_simulated_ = true;
            update_title();
            probe_lost();
        } else if (!capture && id == out_dev_ && out_dev_) {
            SDL_CloseAudioDevice(out_dev_);
            out_dev_ = 0;
            std::fputs("velatone: the sound output device went away: the tone is silent now\n", stderr);
            sound::set_device_output(false);
            output_lost_ = true;
            update_title();
            probe_lost();
        }
    }

    void close() {
        if (!video_ && !audio_) return;
        QuietStderr quiet;  // the libraries may say their goodbyes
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
        if (picture_) SDL_FreeSurface(picture_);
        picture_ = nullptr;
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
    SDL_Surface* picture_ = nullptr;  // the screen in the window's pixel format
    SDL_Rect dest_{};                 // where it goes on the window's surface
    double ratio_ = 1;                // surface pixels per window coordinate
    bool output_lost_ = false;        // the default output did not open, or went away
    bool input_simulated_ = false;    // the default capture did not open, or went away
    std::string simulated_note_;      // why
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

void list_sound_devices() {
    std::string driver, why;
    std::vector<std::string> lists[2];
    std::string defaults[2];
    {
        QuietStderr quiet;
        quiet_sdl();
        if (SDL_Init(SDL_INIT_AUDIO) == 0) {
            const char* d = SDL_GetCurrentAudioDriver();
            driver = d ? d : "?";
            for (int capture = 0; capture < 2; ++capture) {
                lists[capture] = device_names(capture);
                defaults[capture] = default_device(capture);
            }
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
    for (int capture = 0; capture < 2; ++capture) {
        std::printf("%s devices:\n", capture ? "capture" : "output");
        if (lists[capture].empty()) std::printf("  none listed (device opens the driver's default)\n");
        for (const std::string& n : lists[capture])
            std::printf("  %s%s\n", n.c_str(), n == defaults[capture] ? "  (default)" : "");
    }
}

}  // namespace pc
