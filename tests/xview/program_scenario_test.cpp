// The real program under stress: little memory, and the keyboard-driven
// pointer against the mouse driver, with the screen as the oracle.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

fs::path fresh_dir(const std::string& name)
{
    fs::path dir = fs::path(BUILD_DIR) / "tests-xview-program" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
};

Shot read_shot(const fs::path& path)
{
    Shot s;
    if (!read_png_rgb(path.string(), s.w, s.h, s.rgb)) s.w = s.h = 0;
    return s;
}

// Samples of a 16-bit mono WAV file that are not silence.
long loud_samples(const fs::path& path)
{
    std::string data = read_file_text(path.string());
    size_t at = data.find("data");
    if (at == std::string::npos || data.size() < at + 8) return -1;
    long loud = 0;
    for (size_t i = at + 8; i + 1 < data.size(); i += 2) {
        int16_t v = int16_t(uint8_t(data[i]) | uint8_t(data[i + 1]) << 8);
        loud += v != 0;
    }
    return loud;
}

const char* const START = "wait 5000\n";   // the banner

TEST(ProgramUnderStress, AResizeThatCannotBeAffordedBeepsAndLeavesTheWindowAsItWas)
{
    // The main window holds no image; resized smaller it would cover the
    // frequency window and need one that the heap cannot give.
    const std::string script = std::string(START) +
                               "key Up\nwait 100\nclick left 300 8\nwait 100\nshot before.png\n"
                               "move 638 249\ndown left\nwait 50\nmove 300 360\nwait 50\nup left\n"
                               "wait 100\nshot after.png\nkey Alt-X\nwait 5000\n";
    for (int heap : {80000, 90000, 100000}) {
        fs::path dir = fresh_dir("resize_" + std::to_string(heap));
        int status = run_headless(dir.string(), script,
                                  {"VELATONE_HEAP=" + std::to_string(heap), "VELATONE_RECORD=out.wav"});
        EXPECT_EQ(status, 0) << heap << ": " << read_file_text((dir / "stderr.txt").string());
        // One beep: 10 ms of the speaker at 49716 samples a second, the tone off.
        long loud = loud_samples(dir / "out.wav");
        EXPECT_GE(loud, 480) << heap;
        EXPECT_LE(loud, 510) << heap;
        Shot before = read_shot(dir / "before.png"), after = read_shot(dir / "after.png");
        ASSERT_EQ(before.w, 640) << heap;
        EXPECT_TRUE(before.rgb == after.rgb) << heap;
    }
}

}  // namespace
