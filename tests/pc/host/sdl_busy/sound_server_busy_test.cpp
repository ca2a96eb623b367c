// The tone through a private PulseAudio server with every core busy for
// the length of the test: no silent run, no jump, the chip's pitch. A
// program of its own, run alone, so that its load disturbs no other test.
#include <gtest/gtest.h>

#include "sound_scenario.h"

namespace {

using namespace sound_scenario;

TEST(SoundServer, PulseAudioPlaysTheToneWholeWithEveryCoreBusy) {
    SoundServer server("pulse");
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    busy_cores(TONE_S + 12);
    const Scenario s = play_tone(server, "pulse_busy");
    if (!s.why_not.empty()) GTEST_SKIP() << s.why_not;
    expect_whole_tone(s);
}

}  // namespace
