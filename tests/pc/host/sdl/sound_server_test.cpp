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

#include "sound_scenario.h"
#include "support.h"
#include "tone_check.h"

namespace {

using namespace sound_scenario;

TEST(SoundServer, PulseAudioPlaysTheToneWholeAndTimesTheRoundTripOfAnIdleSink) {
    SoundServer server("pulse");
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    // The tone starts once the devices rest: it plays through them woken.
    const Scenario s = play_tone(server, "pulse", "REST=1");
    if (!s.why_not.empty()) GTEST_SKIP() << s.why_not;
    expect_rested(s.threads_start, s.threads_rest);
    EXPECT_NE(s.log.find("velatone: sound driver pulseaudio;"), std::string::npos) << s.log;
    // The sink played nothing until the program came.
    EXPECT_EQ(s.sinks_before.find("RUNNING"), std::string::npos) << s.sinks_before;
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
// and a MultiGraph pass over 24 Hz to 24 kHz at the default sweep step,
// saved and read back. Each step waits for the round trip of its own
// accord, and its conversions are planned for the capture's own samples:
// from 150 Hz to 14 kHz every step reads within a count of the rest.
void expect_flat_cable(const std::string& kind, int stall_ms) {
    SoundServer server(kind);
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!tool_installed(tool)) GTEST_SKIP() << tool << " is not installed";
    const std::string dir = scratch_dir("sound_server_flat_" + kind);
    const std::string out =
        command_output(HERE + "/flat_scenario.sh " VELATONE_BIN " " + server.dir() + " " + dir +
                       (stall_ms ? " STALL_MS=" + std::to_string(stall_ms) : "") + " 2>&1");
    // A sweep that never ended is the program's fault; anything else kept
    // the scenario from running.
    ASSERT_EQ(out.find("was not saved"), std::string::npos) << out << read_file(dir + "/stderr.txt");
    if (out.find("done") == std::string::npos) GTEST_SKIP() << "the scenario did not run: " << out;
    const std::string before = read_file(dir + "/stderr_ref.txt"), log = read_file(dir + "/stderr.txt");
    // The devices rested while idle and F7's tone woke them: every step
    // below is played and read through devices opened again.
    expect_rested(read_file(dir + "/threads_start.txt"), read_file(dir + "/threads_rest.txt"));
    EXPECT_EQ(before.find("skipped"), std::string::npos) << before;
    EXPECT_NE(before.find("; each sweep step waits "), std::string::npos) << before;
    // The stall is said, and the steps it hit were measured again.
    if (stall_ms)
        EXPECT_NE(log.find("velatone: the sound output skipped "), std::string::npos) << log;
    else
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
        // The tone's 8168 of 32768 is 31.9 counts above 128: no server's
        // mix of channels may move it.
        EXPECT_NEAR(level, 159, 1) << name;
        for (int s : steps) EXPECT_LE(std::abs(v.at(s) - level), 1) << name << " at " << hz(s) << " Hz";
    }
}

// PulseAudio stalls for 300 ms in the MultiGraph pass.
TEST(SoundServer, ACableReadsFlatThroughPulseAudioAndAStall) { expect_flat_cable("pulse", 300); }

TEST(SoundServer, ACableReadsFlatThroughPipeWire) { expect_flat_cable("pipewire", 0); }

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
    // The clients make the server's folder again, looking for it.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
