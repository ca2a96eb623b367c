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
#include "pc/host/sdl/sdl_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace pc {
namespace sdl {
namespace {

constexpr uint64_t SERVICE_US = 2000;     // sound, events and screen at least this often
constexpr uint64_t FRAME_US = 14000;      // the screen this often while it changes: over 60 Hz
constexpr int64_t AHEAD_SLEEP_US = 1000;  // machine time ahead of the wall clock: sleep
constexpr int64_t BEHIND_JUMP_US = 2000;  // behind it: jump
constexpr uint32_t IDLE_WAIT_MS = 100;    // a waiting program with a silent chip

void no_log(void*, int, SDL_LogPriority, const char*) {}

// exit() was called by someone other than the machine, which shuts the
// host down first: X's client library does when the display goes away.
bool g_exit_called = false;
void exit_called() { g_exit_called = true; }

}  // namespace

SdlHost* g_sdl_host = nullptr;

QuietStderr::QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

void quiet_sdl() {
    SDL_LogSetOutputFunction(no_log, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

bool SdlHost::open(std::string& error) {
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
    static bool registered = false;
    if (!registered) registered = std::atexit(exit_called) == 0;
    SDL_StartTextInput();
    keys_.set_scroll_lock(SDL_GetModState() & KMOD_SCROLL);
    keyboard::set_shift(keys_.shift(uint16_t(SDL_GetModState())));
    g_sdl_host = this;
    mouse::on_set_position(&SdlHost::warp_thunk);
    SDL_ShowCursor(SDL_DISABLE);
    present();
    return true;
}

void SdlHost::on_deadline(uint64_t now_us) {
    keep_step(now_us);
    service(false);
    clock::set_deadline(clock::now() + SERVICE_US);
}

void SdlHost::wait_input() {
    start(clock::now());  // a getch before the clock ever moved
    service(true);
    // Until the next service, or longer while the chip is silent: then
    // nothing can change until input arrives.
    uint64_t due_us = clock::deadline();
    int64_t left = int64_t(due_us) - int64_t(wall_machine_us());
    uint32_t ms = left <= 0 ? 0 : uint32_t((left + 999) / 1000);
    // A listening probe times the capture by its arrival: no long naps.
    if (silent_samples_ >= sound::RATE / 10 && !held_ && !probe_) ms = std::max(ms, IDLE_WAIT_MS);
    if (ms > 0) SDL_WaitEventTimeout(nullptr, int(ms));
    uint64_t wall = wall_machine_us();
    if (wall > clock::now()) clock::jump_to(wall);  // serves the deadlines passed
    pump_events();
}

void SdlHost::start(uint64_t now_us) {
    if (started_) return;
    started_ = true;
    wall_base_ = steady_us() - now_us;
}

void SdlHost::keep_step(uint64_t now_us) {
    start(now_us);
    int64_t ahead = int64_t(now_us) - int64_t(wall_machine_us());
    if (ahead > AHEAD_SLEEP_US)
        std::this_thread::sleep_for(std::chrono::microseconds(ahead));
    else if (ahead < -BEHIND_JUMP_US)
        clock::jump_to(wall_machine_us());
}

void SdlHost::service(bool waiting) {
    pump_events();
    release_held_buttons();
    move_sound();
    update_pointer();
    // A waiting program draws nothing more: show what is there now.
    if (waiting || steady_us() - last_frame_us_ >= FRAME_US) present();
}

SdlHost::~SdlHost() {
    // A window on a display that is gone cannot be closed: SDL would
    // wait for the server's answer for ever. The devices still are.
    if (g_exit_called && video_) {
        if (out_dev_) SDL_CloseAudioDevice(out_dev_);
        if (out_idle_dev_) SDL_CloseAudioDevice(out_idle_dev_);
        if (in_dev_) SDL_CloseAudioDevice(in_dev_);
        out_dev_ = out_idle_dev_ = in_dev_ = 0;
        return;
    }
    close();
}

void SdlHost::close() {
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
    if (out_idle_dev_) SDL_CloseAudioDevice(out_idle_dev_);
    out_idle_dev_ = 0;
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

}  // namespace sdl

std::unique_ptr<Host> make_sdl_host(std::string& error) {
    auto h = std::make_unique<sdl::SdlHost>();
    if (!h->open(error)) return nullptr;
    return h;
}

}  // namespace pc
