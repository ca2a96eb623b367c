// The window scenarios' harness: an X server of their own (Xvfb), the
// program under test in it, the window's picture read back, and how it
// differs from the machine's screen at twice the size.
#pragma once

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "support.h"

#ifndef X_CLOSE_BIN
#define X_CLOSE_BIN ""  // built only where Xlib's headers are
#endif

namespace window_harness {

using namespace std::chrono_literals;

inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // A test killed for its time limit must not leave the program or
        // the X server running.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        FILE* f = std::freopen(log.c_str(), "w", stderr);
        (void)f;
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Exit status, or -1 when it has not ended within the limit.
inline int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    bool ended = wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline bool is(const rgb_image& im, int x, int y, int r, int g, int b) {
    const uint8_t* p = im.at(x, y);
    return p[0] == r && p[1] == g && p[2] == b;
}

// ImageMagick's plain PPM of any image it reads.
inline rgb_image read_ppm(const std::string& data) {
    rgb_image im;
    std::istringstream in(data);
    // Header fields, with # comments (ImageMagick puts the window's name there).
    auto field = [&] {
        std::string t;
        while (in >> t && t[0] == '#') std::getline(in, t);
        return t;
    };
    std::string magic = field();
    im.w = std::atoi(field().c_str());
    im.h = std::atoi(field().c_str());
    int maxval = std::atoi(field().c_str());
    if (magic != "P6" || maxval != 255) return rgb_image{};
    in.get();
    im.rgb.resize(size_t(im.w) * size_t(im.h) * 3);
    in.read(reinterpret_cast<char*>(im.rgb.data()), long(im.rgb.size()));
    if (!in) return rgb_image{};
    return im;
}

class XServer {
public:
    explicit XServer(const std::string& screen = "1600x1200x24") {
        if (!tool_installed("Xvfb") || !tool_installed("xdotool") || !tool_installed("xwd") ||
            !tool_installed("xprop") || !tool_installed("convert") || !*X_CLOSE_BIN) {
            why_not_ = "Xvfb, xdotool, xwd, xprop, ImageMagick or Xlib's headers are not installed";
            return;
        }
        // Xvfb picks a free display itself and tells its number, so tests
        // running side by side never share a server. -noreset: by default
        // it resets when its last client leaves, and refuses the next
        // program of the same test while it does.
        int fds[2];
        if (pipe(fds) != 0) {
            why_not_ = "no pipe";
            return;
        }
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                      "tcp", "-noreset"},
                     {}, "/dev/null");
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
            return;
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
        why_not_ = "Xvfb did not start";
    }
    ~XServer() {
        if (pid_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& why_not() const { return why_not_; }
    std::string x(const std::string& cmd) const { return command_output("DISPLAY=" + display_ + " " + cmd); }
    std::string env() const { return "DISPLAY=" + display_; }

private:
    std::string display_, why_not_;
    pid_t pid_ = 0;
};

// The program under test, in its own working directory, its standard error kept.
class App {
public:
    App(const XServer& xs, const std::string& bin, const std::string& name, std::vector<std::string> env = {})
        : xs_(xs) {
        dir_ = std::string(BUILD_DIR) + "/host_sdl_" + name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        log_ = dir_ + "/stderr.txt";
        // The caller's settings come last and win.
        env.insert(env.begin(), {xs.env(), "SDL_AUDIODRIVER=dummy", "VELATONE_VIDEO=sdl"});
        std::string old = getcwd_str();
        if (chdir(dir_.c_str()) != 0) return;
        pid_ = spawn({bin}, env, log_);
        if (chdir(old.c_str()) != 0) return;
    }
    ~App() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The X window of the program, once it is mapped, by a pattern of its
    // whole title.
    bool find_window(const std::string& title = "Velatone 1.43") {
        return wait_for(
            [&] {
                std::string out = xs_.x("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
                wid_ = out.substr(0, out.find('\n'));
                return !wid_.empty();
            },
            10000ms);
    }
    const std::string& wid() const { return wid_; }
    std::string title() const {
        std::string out = xs_.x("xdotool getwindowname " + wid_ + " 2>/dev/null");
        return out.substr(0, out.find('\n'));
    }
    rgb_image shot() const { return read_ppm(xs_.x("xwd -silent -id " + wid_ + " | convert xwd:- ppm:-")); }
    void x(const std::string& cmd) const { xs_.x("xdotool " + cmd + " >/dev/null 2>&1"); }
    // Window coordinates of a screen pixel's middle, at twice the size.
    void click(int sx, int sy) const { click_window(2 * sx + 1, 2 * sy + 1); }
    void click_window(int wx, int wy) const {
        x("mousemove --window " + wid_ + " " + std::to_string(wx) + " " + std::to_string(wy));
        std::this_thread::sleep_for(100ms);
        x("click 1");
    }
    void key(const std::string& k) const {
        x("windowfocus --sync " + wid_);
        x("key " + k);
    }
    int end_status(std::chrono::milliseconds limit) { return wait_exit(pid_, limit); }
    void signal(int sig) const { kill(pid_, sig); }
    std::string log() const {
        std::ifstream f(log_);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    const std::string& dir() const { return dir_; }

private:
    static std::string getcwd_str() {
        char buf[4096];
        return getcwd(buf, sizeof buf) ? buf : ".";
    }
    const XServer& xs_;
    std::string dir_, log_, wid_;
    pid_t pid_ = -1;
};

inline constexpr int BLUE[3] = {0x00, 0x00, 0xAA};  // the EGA palette's colours 1 and 4
inline constexpr int RED[3] = {0xAA, 0x00, 0x00};

// Screen pixels of the reference that the window (at twice the size, the
// picture top at y0 in it) shows otherwise; all of them when the sizes differ.
inline long differences(const rgb_image& window, const rgb_image& ref, int y0 = 0) {
    if (ref.w == 0 || window.w != 2 * ref.w || window.h < 2 * ref.h + 2 * y0) return long(ref.w) * ref.h + 1;
    long bad = 0;
    for (int y = 0; y < ref.h; ++y)
        for (int x = 0; x < ref.w; ++x) {
            const uint8_t* r = ref.at(x, y);
            for (int d = 0; d < 2; ++d) {
                const uint8_t* p = window.at(2 * x + d, 2 * (y + y0) + d);
                if (p[0] != r[0] || p[1] != r[1] || p[2] != r[2]) {
                    ++bad;
                    break;
                }
            }
        }
    return bad;
}

inline bool colour_at(const rgb_image& im, int sx, int sy, const int (&c)[3]) {
    // Twice the size: the screen pixel is the window's 2 x 2 block.
    if (im.w < 2 * sx + 2 || im.h < 2 * sy + 2) return false;
    return is(im, 2 * sx, 2 * sy, c[0], c[1], c[2]) && is(im, 2 * sx + 1, 2 * sy + 1, c[0], c[1], c[2]);
}

// Waits until the window, w pixels wide, shows colour c at window pixel
// (wx, wy); im keeps the last picture taken.
inline bool shows(const App& app, rgb_image& im, int w, int wx, int wy, const int (&c)[3]) {
    return wait_for(
        [&] {
            im = app.shot();
            return im.w == w && is(im, wx, wy, c[0], c[1], c[2]);
        },
        3000ms);
}

}  // namespace window_harness
