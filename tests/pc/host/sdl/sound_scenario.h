// The sound-server scenarios' shared parts: a private server
// (sound_server.sh), the tone played through it and recorded from its
// monitor (tone_scenario.sh), and what every server must show of it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "tone_check.h"

namespace sound_scenario {

inline const std::string HERE = SOURCE_DIR "/tests/pc/host/sdl";

class SoundServer {
public:
    explicit SoundServer(const std::string& kind) {
#if defined(__SANITIZE_ADDRESS__)
        // The scenarios judge a real-time stream; the instrumented program
        // is too slow to keep one, so only the plain build can judge them.
        why_ = "a sanitizer build cannot keep a real-time stream through " + kind;
        return;
#endif
        char dir[] = "/tmp/velatone-sound-XXXXXX";  // short: the server's socket path
        if (!mkdtemp(dir)) {
            why_ = "no temporary folder";
            return;
        }
        dir_ = dir;
        const std::string out =
            command_output(HERE + "/sound_server.sh start " + kind + " " + dir_ + " 2>&1");
        if (out != "ready\n") why_ = kind + " cannot run here: " + out;
    }
    ~SoundServer() {
        if (dir_.empty()) return;
        command_output(HERE + "/sound_server.sh stop " + dir_ + " 2>&1");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& dir() const { return dir_; }
    const std::string& why_not() const { return why_; }

private:
    std::string dir_, why_;
};

// Every core busy, at the lowest priority, for seconds: stopped by their
// own time limit whatever becomes of the test.
inline void busy_cores(int seconds) {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
        command_output("(timeout " + std::to_string(seconds) +
                       " nice -n 19 sh -c 'while :; do :; done' >/dev/null 2>&1 &)");
}

// A 440 Hz tone at -12 dBFS, 48 kHz mono 16-bit, for pacat.
inline void write_source(const std::string& path, double seconds) {
    const int rate = 48000;
    const size_t n = size_t(seconds * rate);
    std::string b = "RIFF    WAVEfmt ";
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b += char((v >> (8 * i)) & 0xFF);
    };
    le(16, 4), le(1, 2), le(1, 2), le(rate, 4), le(rate * 2, 4), le(2, 2), le(16, 2);
    b += "data";
    le(uint32_t(n * 2), 4);
    for (size_t i = 0; i < n; ++i)
        le(uint16_t(int16_t(std::lround(8192 * std::sin(2 * M_PI * 440 * double(i) / rate)))), 2);
    const uint32_t riff = uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + size_t(i)] = char((riff >> (8 * i)) & 0xFF);
    write_file(path, b);
}

struct Scenario {
    std::string why_not;  // set when it could not run
    std::string log;      // the program's standard error
    std::string sinks_before;
    std::string threads_start, threads_rest;  // the program's threads (REST=1)
    tone_check played, chip, control;
};

// While the program idled its sound devices rested: the capture's thread
// had ended and another played the output's silence.
inline void expect_rested(const std::string& start, const std::string& rest) {
    const size_t out = start.find("SDLAudioP");
    ASSERT_NE(out, std::string::npos) << start;
    const std::string first = start.substr(out, start.find('\n', out) - out);
    EXPECT_NE(rest.find("velatone"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("SDLAudioC"), std::string::npos) << rest;
    EXPECT_NE(rest.find("SDLAudioP"), std::string::npos) << rest;
    EXPECT_EQ(rest.find(first + "\n"), std::string::npos) << first << " still plays:\n" << rest;
}

constexpr int TONE_S = 10;

inline Scenario play_tone(const SoundServer& server, const std::string& name, const std::string& env = "",
                          int seconds = TONE_S) {
    Scenario r;
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!tool_installed(tool)) r.why_not = std::string(tool) + " is not installed";
    if (!r.why_not.empty()) return r;
    const std::string dir = scratch_dir("sound_server_" + name);
    write_source(dir + "/source.wav", 5);
    const std::string out = command_output(HERE + "/tone_scenario.sh " VELATONE_BIN " " + server.dir() + " " +
                                           dir + " " + std::to_string(seconds) + " " + env + " 2>&1");
    if (out.find("done") == std::string::npos) {
        r.why_not = "the scenario did not run: " + out;
        return r;
    }
    r.log = read_file(dir + "/stderr.txt");
    r.sinks_before = read_file(dir + "/sinks_before.txt");
    r.threads_start = read_file(dir + "/threads_start.txt");
    r.threads_rest = read_file(dir + "/threads_rest.txt");
    recording played, chip, control;
    if (read_wav(dir + "/played.wav", played)) r.played = check_tone(played.samples, played.rate);
    if (read_wav(dir + "/chip.wav", chip)) r.chip = check_tone(chip.samples, chip.rate);
    if (read_wav(dir + "/control.wav", control)) r.control = check_tone(control.samples, control.rate);
    return r;
}

// What every server must show of the tone and of the start.
inline void expect_whole_tone(const Scenario& s) {
    // The check itself: a plain client's tone on the same server is clean.
    EXPECT_GT(s.control.to - s.control.from, size_t(4 * 48000)) << s.control.summary();
    EXPECT_EQ(s.control.silent_runs + s.control.jumps, 0) << "control: " << s.control.summary();

    EXPECT_GT(s.played.to - s.played.from, size_t((TONE_S - 2) * 48000)) << s.played.summary() << "\n"
                                                                         << s.log;
    EXPECT_EQ(s.played.silent_runs, 0) << s.played.summary() << "\n" << s.log;
    EXPECT_EQ(s.played.jumps, 0) << s.played.summary() << "\n" << s.log;
    ASSERT_GT(s.chip.hz, 400) << s.chip.summary();
    const double ppm = (s.played.hz / s.chip.hz - 1) * 1e6;
    EXPECT_LT(std::abs(ppm), 20) << ppm << " ppm: " << s.played.summary() << " / chip " << s.chip.summary();
    for (double hz : s.played.second_hz)
        EXPECT_LT(std::abs((hz / s.chip.hz - 1) * 1e6), 20) << "a second at " << hz << " Hz";

    // Both devices at the server's own rate: nothing resampled on the way.
    EXPECT_NE(s.log.find("out: \"Cable\", 48000 Hz"), std::string::npos) << s.log;
    EXPECT_NE(s.log.find("in: \"Cable-In\", 48000 Hz"), std::string::npos) << s.log;
    // No gap was said, and the round trip was measured.
    EXPECT_EQ(s.log.find("skipped"), std::string::npos) << s.log;
    double ms = 0;
    const size_t at = s.log.find("velatone: round trip ");
    ASSERT_NE(at, std::string::npos) << s.log;
    EXPECT_EQ(std::sscanf(s.log.c_str() + at, "velatone: round trip %lf ms;", &ms), 1) << s.log;
    EXPECT_GT(ms, 0) << s.log;
}

}  // namespace sound_scenario
