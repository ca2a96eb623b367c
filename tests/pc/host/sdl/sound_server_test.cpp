// The real program through a real sound server, set up as a user loops
// the server's output back into its input (sound_server.sh): a private
// PulseAudio or PipeWire with a 48 kHz null sink and a remap source of its
// monitor, the window under Xvfb, both devices named (tone_scenario.sh).
// The tone recorded from the monitor has no silent run and no jump, with
// a plain pacat client's tone on the same server as the control of the
// check itself; its pitch is the chip's own; the capture opens at the
// source's own rate; the round trip is measured on a sink that was idle.
// Where the machine cannot run a sound server the tests skip, saying why.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "tone_check.h"

namespace {

const std::string HERE = TEST_DIR;

class SoundServer {
public:
    explicit SoundServer(const std::string& kind) {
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
void busy_cores(int seconds) {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
        command_output("(timeout " + std::to_string(seconds) +
                       " nice -n 19 sh -c 'while :; do :; done' >/dev/null 2>&1 &)");
}

// A 440 Hz tone at -12 dBFS, 48 kHz mono 16-bit, for pacat.
void write_source(const std::string& path, double seconds) {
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
    tone_check played, chip, control;
};

constexpr int TONE_S = 10;

Scenario play_tone(const SoundServer& server, const std::string& name, const std::string& env = "",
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
    recording played, chip, control;
    if (read_wav(dir + "/played.wav", played)) r.played = check_tone(played.samples, played.rate);
    if (read_wav(dir + "/chip.wav", chip)) r.chip = check_tone(chip.samples, chip.rate);
    if (read_wav(dir + "/control.wav", control)) r.control = check_tone(control.samples, control.rate);
    return r;
}

// What every server must show of the tone and of the start.
void expect_whole_tone(const Scenario& s) {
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

TEST(SoundServer, PulseAudioPlaysTheToneWholeAndTimesTheRoundTripOfAnIdleSink) {
    SoundServer server("pulse");
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    const Scenario s = play_tone(server, "pulse");
    if (!s.why_not.empty()) GTEST_SKIP() << s.why_not;
    EXPECT_NE(s.log.find("velatone: sound driver pulseaudio;"), std::string::npos) << s.log;
    // The sink played nothing until the program came.
    EXPECT_EQ(s.sinks_before.find("RUNNING"), std::string::npos) << s.sinks_before;
    expect_whole_tone(s);
}

TEST(SoundServer, PulseAudioPlaysTheToneWholeWithEveryCoreBusy) {
    SoundServer server("pulse");
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    busy_cores(TONE_S + 12);
    const Scenario s = play_tone(server, "pulse_busy");
    if (!s.why_not.empty()) GTEST_SKIP() << s.why_not;
    expect_whole_tone(s);
}

TEST(SoundServer, PipeWirePlaysTheToneWholeThroughItsPulseAndItsOwnClient) {
    SoundServer server("pipewire");
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    for (const char* driver : {"pulseaudio", "pipewire"}) {
        const Scenario s =
            play_tone(server, std::string("pipewire_") + driver, std::string("SDL_AUDIODRIVER=") + driver);
        if (!s.why_not.empty()) GTEST_SKIP() << s.why_not;
        EXPECT_NE(s.log.find(std::string("velatone: sound driver ") + driver + ";"), std::string::npos)
            << s.log;
        expect_whole_tone(s);
    }
}

// A digital cable through the real stack, measured as a user would: F7
// and a MultiGraph pass over 24 Hz to 24 kHz, saved and read back. Up to
// 4 kHz every step reads within a count of the rest; above, some steps
// read a few counts low where the card's conversions keep missing the
// crest (a tone near a whole fraction of their pace, as through the
// built-in loopback), but not the runs of low steps that a repeated or
// skipped capture makes (a twentieth of the steps and more before).
TEST(SoundServer, ACableReadsFlatThroughPulseAudio) {
    SoundServer server("pulse");
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!tool_installed(tool)) GTEST_SKIP() << tool << " is not installed";
    const std::string dir = scratch_dir("sound_server_flat");
    const std::string out =
        command_output(HERE + "/flat_scenario.sh " VELATONE_BIN " " + server.dir() + " " + dir + " 2>&1");
    if (out.find("done") == std::string::npos) GTEST_SKIP() << "the scenario did not run: " << out;
    const std::string log = read_file(dir + "/stderr.txt");
    EXPECT_EQ(log.find("skipped"), std::string::npos) << log;
    for (const char* name : {"ref", "multi"}) {
        vel_file v;
        ASSERT_TRUE(read_vel(dir + "/" + name + ".vel", v)) << name;
        EXPECT_EQ(v.mult, 32) << name;
        // Step s is F-number s + 1 at x32.
        auto hz = [](int s) { return (s + 1) * 49716.0 * 16 / 1048576 * 32; };
        std::vector<int> steps;
        for (int s = 0; s < 998; ++s)
            if (hz(s) >= 150 && hz(s) <= 14000) steps.push_back(s);
        std::vector<int> sorted;
        for (int s : steps) sorted.push_back(v.at(s));
        std::sort(sorted.begin(), sorted.end());
        ASSERT_FALSE(sorted.empty());
        const int level = sorted[sorted.size() / 2];
        EXPECT_GT(level, 150) << name << ": the tone at -12 dBFS reads about 159";
        int off = 0;
        for (int s : steps) {
            const int d = v.at(s) - level;
            if (hz(s) <= 4000) {
                EXPECT_LE(std::abs(d), 1) << name << " at " << hz(s) << " Hz";
            }
            EXPECT_LE(d, 1) << name << " at " << hz(s) << " Hz";
            EXPECT_GE(d, -5) << name << " at " << hz(s) << " Hz";
            off += std::abs(d) > 1;
        }
        EXPECT_LE(off * 100, 3 * int(steps.size()))
            << name << ": " << off << " of " << steps.size() << " steps";
    }
}

// A server that stalls for 300 ms (stopped, as one starved of the
// processor) while the tone plays and the oscilloscope reads the input:
// both skips are said on standard error, once each second at most.
TEST(SoundServer, AStalledServerIsSaid) {
    SoundServer server("pulse");
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    const Scenario s = play_tone(server, "pulse_stalled", "STALL_MS=300", 6);
    if (!s.why_not.empty()) GTEST_SKIP() << s.why_not;
    unsigned long out = 0, in = 0;
    const size_t at = s.log.rfind("; since the start: output ");
    ASSERT_NE(at, std::string::npos) << s.log;
    ASSERT_EQ(std::sscanf(s.log.c_str() + at, "; since the start: output %lu, input %lu", &out, &in), 2)
        << s.log;
    EXPECT_GE(out, 1u) << s.log;
    EXPECT_GE(in, 1u) << s.log;
    EXPECT_NE(s.log.find("velatone: the sound output skipped "), std::string::npos) << s.log;
    EXPECT_NE(s.log.find("the sound input "), std::string::npos) << s.log;
}

// With the server down SDL falls back to a driver with no devices: the
// listing and the error for a named device say which server did not
// answer, not only that the name is unknown.
TEST(SoundServer, AServerThatIsDownIsNamed) {
    std::string dir;
    {
        SoundServer server("pulse");
        if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
        const std::string listed =
            command_output("XDG_RUNTIME_DIR=" + server.dir() + " " VELATONE_BIN " --list-devices");
        EXPECT_NE(listed.find("sound driver: pulseaudio\n"), std::string::npos) << listed;
        EXPECT_NE(listed.find("  Cable  (default)\n"), std::string::npos) << listed;
        dir = server.dir();
    }
    const std::string env = "env -u PULSE_SERVER -u SDL_AUDIODRIVER XDG_RUNTIME_DIR=" + dir + " ";
    const std::string listed = command_output(env + VELATONE_BIN " --list-devices");
    EXPECT_NE(listed.find("did not start: pulseaudio: "), std::string::npos) << listed;
    EXPECT_EQ(listed.find("sound driver: pulseaudio"), std::string::npos) << listed;
    std::string out;
    const int status = run_command(
        env + "SDL_VIDEODRIVER=offscreen VELATONE_VIDEO=sdl VELATONE_OUTPUT=device:Cable " VELATONE_BIN, out);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("VELATONE_OUTPUT=device:Cable: no output device of that name in "), std::string::npos)
        << out;
    EXPECT_NE(out.find("did not start: pulseaudio: "), std::string::npos) << out;
}

}  // namespace
