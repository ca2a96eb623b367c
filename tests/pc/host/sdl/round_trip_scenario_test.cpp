// The real program with SDL's off-screen video and disk sound drivers,
// whose output and capture are named pipes joined by a relay: the burst
// goes out, comes back after the relay's delay, and the line on standard
// error tells the round trip and the wait of each sweep step; with the cable
// dead it says no echo came.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support.h"

namespace {

// Standard error of one start, ended by SIGTERM once the round-trip line
// is out (or after 8 s).
std::string start_with_cable(const std::string& name, int delay_ms, double gain) {
    const std::string dir = std::string(BUILD_DIR) + "/host_sdl_" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string sh =
        "cd '" + dir +
        "' && mkfifo out.fifo in.fifo || exit 1; "
        "(timeout -k 1 10 " AUDIO_RELAY_BIN " out.fifo in.fifo 48000 44100 " +
        std::to_string(delay_ms) + " " + std::to_string(gain) +
        " &); "
        "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk "
        "SDL_DISKAUDIOFILE=out.fifo SDL_DISKAUDIOFILEIN=in.fifo VELATONE_VIDEO=sdl " VELATONE_BIN
        " >out.txt 2>err.txt & pid=$!; "
        "for i in $(seq 160); do grep -q 'round trip' err.txt 2>/dev/null && break; sleep 0.05; done; "
        // SIGTERM ends it at its next poll; a program stuck in a sound
        // driver's pipe is killed so that nothing is left running.
        "kill -TERM $pid; for i in $(seq 40); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
        "kill -KILL $pid 2>/dev/null; wait $pid; grep -v '^CRITICAL' err.txt";
    return command_output(sh);
}

// Only an SDL built without these drivers skips; anything else must work.
bool disk_driver(const std::string& log, std::string& why) {
    if (log.find("sound out: none") == std::string::npos && log.find("no display") == std::string::npos)
        return true;
    why = "SDL's disk sound driver or off-screen video is not there: " + log;
    return false;
}

TEST(RoundTripScenario, TheBurstComesBackThroughACable) {
    for (const int d : {0, 60}) {
        // A loaded machine (the sanitizer build beside other jobs) can stall
        // the relay or the drivers for tens of milliseconds at a start: one
        // more start before the bounds count.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            std::string log = start_with_cable("round_trip_" + std::to_string(d), d, 1.0), why;
            if (!disk_driver(log, why)) GTEST_SKIP() << why;
            double ms = 0;
            unsigned wait = 0;
            const size_t at = log.find("velatone: round trip ");
            ASSERT_NE(at, std::string::npos) << log;
            ASSERT_EQ(std::sscanf(log.c_str() + at,
                                  "velatone: round trip %lf ms; each sweep step waits %u ms", &ms, &wait),
                      2)
                << log;
            EXPECT_GT(wait, ms) << log;
            // The relay's delay plus the drivers' buffers and the host's
            // queue: how much of the named pipes' buffers the disk driver
            // fills differs from one start to the next by tens of
            // milliseconds, so only these bounds hold for every start.
            const bool within = ms >= d && ms <= d + 250;
            if (within || attempt == 2) {
                EXPECT_GE(ms, d) << log;
                EXPECT_LE(ms, d + 250) << log;
                break;
            }
        }
    }
}

TEST(RoundTripScenario, ADeadCableIsNoEcho) {
    std::string log = start_with_cable("round_trip_dead", 0, 0.0), why;
    if (!disk_driver(log, why)) GTEST_SKIP() << why;
    EXPECT_NE(
        log.find("velatone: round trip not measured: no echo of the test burst in the input; each sweep "
                 "step waits "),
        std::string::npos)
        << log;
}

}  // namespace
