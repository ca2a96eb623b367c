// The SDL host's window: the screen scaled into it, its title, full screen.
#include <algorithm>
#include <cstdlib>

#include "pc/host/sdl/sdl_host.h"
#include "pc/split.h"

namespace pc::sdl {
namespace {

// In ASCII: X's client library converts a title through the locale's
// character set, and in the C locale one that does not convert loses its
// UTF-8 name and shows only up to the first character it cannot.
constexpr const char* TITLE_DASH = " - ";
constexpr int TITLE_BAR = 32;  // a window manager's title bar, when it does not say

}  // namespace

// SDL_VIDEODRIVER may name one driver or a comma-separated list.
bool video_driver_asked(const char* driver) {
    const char* v = std::getenv("SDL_VIDEODRIVER");
    if (!v) return false;
    for (const std::string& name : split(v, ','))
        if (SDL_strcasecmp(name.c_str(), driver) == 0) return true;
    return false;
}

bool no_display_driver(const char* driver) {
    return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

// Physical pixels per window coordinate (above 1 on a high-density
// display whose desktop counts in larger units).
double SdlHost::pixel_ratio() const {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    return w > 0 && pw > 0 ? double(pw) / w : 1.0;
}

bool SdlHost::open_window() {
    window_ =
        SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen::WIDTH,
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
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    SDL_ShowWindow(window_);
    return SDL_GetWindowSurface(window_) != nullptr;
}

// What the window shows beside the program's own picture: a sound
// device that is not what the user would take it for.
std::string SdlHost::title() const {
    std::string notes;
    if (output_lost_) notes = "output: none";
    if (input_simulated_) notes += (notes.empty() ? "" : ", ") + std::string("input: simulated loopback");
    const std::string name = program_version();
    return notes.empty() ? name : name + TITLE_DASH + notes;
}

void SdlHost::update_title() {
    if (window_) SDL_SetWindowTitle(window_, title().c_str());
}

// Where the picture goes in a window of w x h pixels: whole factors,
// centred on black, unless VELATONE_SCALE=fit asks it to fill the
// window with its aspect kept. Text and graphics share the factor.
void SdlHost::place(int w, int h) {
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

void SdlHost::present(bool force) {
    uint64_t gen = screen::generation();
    if (!force && shown_ && gen == shown_gen_) return;
    SDL_Surface* win = SDL_GetWindowSurface(window_);  // new after every resize
    if (!win) return;
    const int w = screen::width(), h = screen::height();
    if (!picture_ || picture_->w != w || picture_->h != h ||
        picture_->format->format != win->format->format) {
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

void SdlHost::toggle_full_screen() {
    full_screen_ = !full_screen_;
    SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    present(true);
}

}  // namespace pc::sdl
