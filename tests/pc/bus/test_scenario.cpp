// The real program, headless, with its output recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <fstream>
#include <sstream>

#include "bus_test.h"

namespace {

// Runs the program through the shell on a tone script, then reads the recorded WAV back and
// measures the tone's length, pitch and level. read_samples skips a 44-byte header and joins byte
// pairs, low byte first, into signed samples. A file that is too short or has no "data" at offset
// 36 gives an empty list, which the test's size assertion then refuses.
std::vector<int16_t> read_samples(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::string b = s.str();
    std::vector<int16_t> out;
    if (b.size() < 44 || b.compare(36, 4, "data")) return out;
    for (size_t at = 44; at + 1 < b.size(); at += 2)
        out.push_back(int16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)));
    return out;
}

TEST(Scenario, RecordedToneHasTheGeneratorsPitchAndLevel) {
    const std::string wav = std::string(BUILD_DIR) + "/bus_scenario.wav";
    std::remove(wav.c_str());
    const std::string cmd = std::string("VELATONE_VIDEO=headless VELATONE_SCRIPT=") + TEST_DIR +
                            "/tone_on.txt VELATONE_RECORD=" + wav + " VELATONE_PRINTER=none " + VELATONE_BIN +
                            " >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    // WEXITSTATUS means something only for a process that exited, so this has to hold first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<int16_t> s = read_samples(wav);
    ASSERT_GT(s.size(), size_t(5 * pc::sound::RATE));
    // The tone: the one long stretch of sound; measure its middle.
    auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
    // base() turns the backward search into the position just past the last non-zero sample.
    auto last = std::find_if(s.rbegin(), s.rend(), [](int16_t v) { return v != 0; }).base();
    ASSERT_LT(first, last);
    double seconds = double(last - first) / pc::sound::RATE;
    EXPECT_NEAR(seconds, 1.0, 0.05);
    std::vector<int16_t> middle(first + pc::sound::RATE / 10, last - pc::sound::RATE / 10);
    EXPECT_NEAR(bus_test::frequency(middle), 439.991, 0.001);
    EXPECT_NEAR(*std::max_element(middle.begin(), middle.end()), 8168, 16);
    EXPECT_NEAR(*std::min_element(middle.begin(), middle.end()), -8168, 16);
}

}  // namespace
