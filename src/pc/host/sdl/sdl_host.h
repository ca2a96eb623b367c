// The SDL host's parts and what they share: the host itself (time, service,
// opening and closing, sdl_host.cpp), the window (video.cpp), the speakers
// and microphone (sdl_audio.cpp), keyboard and mouse (sdl_events.cpp).
#pragma once
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/host/sdl/key_map.h"
#include "pc/host/sdl/latency.h"
#include "pc/host/sdl/out_queue.h"
#include "pc/host/sdl/resampler.h"
#include "pc/machine.h"

namespace pc::sdl {

constexpr int OUT_RATE = 48000;
constexpr int IN_RATE = 44100;

// The libraries under SDL (ALSA, JACK, Wayland's client) write their own
// complaints straight to standard error while SDL probes them, and SDL logs
// its own: the user reads Velatone's lines only.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// SDL's log off, and its signal handlers: the machine handles SIGINT,
// SIGHUP and SIGTERM itself.
void quiet_sdl();

// With no display SDL falls back to a driver that shows nothing.
bool video_driver_asked(const char* driver);
bool no_display_driver(const char* driver);

class SdlHost final : public Host {
public:
    ~SdlHost() override;

    bool open(std::string& error);
    void on_deadline(uint64_t now_us) override;
    void wait_input() override;
    void shutdown() override { close(); }
    bool real_time() const override { return true; }

private:
    // ---- time (sdl_host.cpp) ------------------------------------------
    // The wall clock as machine time: the two agree at the first deadline.
    uint64_t wall_machine_us() const { return steady_us() - wall_base_; }
    void start(uint64_t now_us);
    void keep_step(uint64_t now_us);
    void service(bool waiting);
    void close();

    // ---- events, keyboard and mouse (sdl_events.cpp) -------------------
    void pump_events();
    void handle(const SDL_Event& e);
    void close_window();
    void move_mouse(int x, int y);
    static void warp_thunk(int x, int y);
    void warp(int x, int y);
    void release_held_buttons();
    void update_pointer();

    // ---- screen (video.cpp) ---------------------------------------------
    double pixel_ratio() const;
    bool open_window();
    std::string title() const;
    void update_title();
    void place(int w, int h);
    void present(bool force = false);
    void toggle_full_screen();

    // ---- sound (sdl_audio.cpp) ----------------------------------------
    bool open_sound(std::string& error, std::vector<std::string>& lines);
    std::string input_note() const;
    bool open_output(std::string& note, std::string& error);
    bool open_input(std::string& note, std::string& error);
    void move_sound();
    void took_capture(const SDL_AudioSpec& got);
    void rest_capture(uint64_t now_us);
    void wake_capture();
    void rest_output();
    void wake_output();
    void report_gaps(uint64_t now_us);
    void probe_lost();
    void timed_round_trip(double ms, bool grown);
    void device_removed(SDL_AudioDeviceID id, bool capture);
    void lose_input(const std::string& how);
    void lose_output(const std::string& how);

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
    int held_ = 0;                 // released, but held until MIN_PRESS_US has passed
    uint64_t pressed_at_[3] = {};  // machine time of each button's press (1, 2, 4)
    KeyTranslator keys_;

    bool started_ = false;
    uint64_t wall_base_ = 0;

    SDL_AudioDeviceID out_dev_ = 0, in_dev_ = 0;
    bool out_resting_ = false;            // out_dev_ plays silence with a long buffer (rest_output)
    SDL_AudioDeviceID out_idle_dev_ = 0;  // that one, while the short one plays
    bool out_rest_failed_ = false;        // it did not open: not tried again
    SDL_AudioSpec out_want_{};            // the short one, as opened
    std::string out_use_;                 // by this name; empty: the driver's default
    int out_rate_ = OUT_RATE, in_rate_ = IN_RATE;
    int in_channels_ = 1;      // the capture's; the card hears the first
    bool in_resting_ = false;  // closed while nobody listens (rest_capture)
    SDL_AudioSpec in_want_{};  // how it was opened, to open it again
    std::string in_use_;       // by this name; empty: the driver's default
    std::unique_ptr<Resampler> resampler_;
    std::vector<float> out_buf_;
    size_t silent_samples_ = 0;
    size_t quiet_run_ = 0;                 // chip samples of silence up to the last taken
    std::unique_ptr<OutQueue> out_queue_;  // the device's callback reads it
    std::unique_ptr<PaceServo> servo_;
    unsigned long out_gaps_ = 0;  // of the queue's, passed on to the card
    unsigned long said_out_gaps_ = 0, said_in_gaps_ = 0;
    uint64_t said_at_ = 0;                   // machine time of the last line about them
    uint64_t rendered_to_ = 0;               // machine time the output taken so far reaches
    std::unique_ptr<RoundTripProbe> probe_;  // until its line is out
    std::unique_ptr<OnsetTimer> onset_;      // both devices open: tones that start are timed
};

// For the mouse driver's warp callback.
extern SdlHost* g_sdl_host;

}  // namespace pc::sdl
