// The SDL host's input: the window's events, keys to the BIOS (key_map.h),
// the mouse to the driver, and the window's close as a leave.
#include <algorithm>
#include <cmath>

#include "pc/host/sdl/sdl_host.h"

namespace pc::sdl {
namespace {

constexpr uint64_t MIN_PRESS_US = 20000;  // a tap shorter than this is held this long

}  // namespace

void SdlHost::pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void SdlHost::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: close_window(); break;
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
        case SDL_MOUSEMOTION: move_mouse(e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                      : e.button.button == SDL_BUTTON_RIGHT  ? 2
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
        case SDL_AUDIODEVICEREMOVED: device_removed(e.adevice.which, e.adevice.iscapture); break;
        default: break;
    }
}

void SdlHost::close_window() {
    sound::silence();
    end_run(0);
}

// Event coordinates arrive in window coordinates: to physical pixels,
// then to the picture's; the black margins clamp to the edge.
void SdlHost::move_mouse(int x, int y) {
    if (!mouse::driver_present() || dest_.w <= 0 || dest_.h <= 0) return;
    const double px = x * ratio_ - dest_.x, py = y * ratio_ - dest_.y;
    int sx = int(std::floor(px * screen::width() / dest_.w));
    int sy = int(std::floor(py * screen::height() / dest_.h));
    sx = std::clamp(sx, 0, screen::width() - 1);
    sy = std::clamp(sy, 0, screen::height() - 1);
    mouse::set_position(sx, sy);
}

void SdlHost::warp_thunk(int x, int y) {
    if (g_sdl_host) g_sdl_host->warp(x, y);
}

void SdlHost::warp(int x, int y) {
    if (!window_ || dest_.w <= 0 || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) return;
    // The middle of the pixel, so the motion event it causes maps back to it.
    const double px = dest_.x + (x + 0.5) * dest_.w / screen::width();
    const double py = dest_.y + (y + 0.5) * dest_.h / screen::height();
    SDL_WarpMouseInWindow(window_, int(px / ratio_), int(py / ratio_));
}

void SdlHost::release_held_buttons() {
    int due_us = 0;
    for (int bit = 1; bit <= 4; bit <<= 1)
        if ((held_ & bit) && clock::now() - pressed_at_[bit >> 1] >= MIN_PRESS_US) due_us |= bit;
    if (!due_us) return;
    held_ &= ~due_us;
    buttons_ &= ~due_us;
    if (mouse::driver_present()) mouse::set_buttons(buttons_);
}

void SdlHost::update_pointer() {
    bool shown = mouse::driver_present() && mouse::pointer_shown();
    if (shown != pointer_shown_) {
        pointer_shown_ = shown;
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    }
}

}  // namespace pc::sdl
