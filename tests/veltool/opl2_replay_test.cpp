// veltool replay against the chip's reference renders: the hand-made cases
// and the random register programs, each played through a port log.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../pc/bus/opl2_reference.h"
#include "support.h"

namespace {

const std::string veltool = std::string(BUILD_DIR) + "/veltool";

uint64_t first_us(uint64_t sample) { return (sample * 1000000 + 49715) / 49716; }

// The port log of a case. Packed: every address and data of sample k at
// the first microsecond of k, the log ended by a status read at the first
// microsecond of the end. Spread: the j-th write of sample k at t0 + 2j
// (address) and t0 + 2j + 1 (data), ended by an address write two samples
// after the end.
std::string port_log(const opl2_ref::Case& c, bool spread) {
    std::string log;
    char line[96];
    uint64_t at = ~uint64_t(0), j = 0;
    for (const opl2_ref::Write& w : c.writes) {
        j = w.sample == at ? j + 1 : 0;
        at = w.sample;
        const unsigned long long t = first_us(w.sample) + (spread ? 2 * j : 0);
        snprintf(line, sizeof line, "%llu out 388 %02x\n%llu out 389 %02x\n", t, w.reg, t + spread, w.value);
        log += line;
    }
    if (spread)
        snprintf(line, sizeof line, "%llu out 388 00\n", (unsigned long long)first_us(c.samples + 2));
    else
        snprintf(line, sizeof line, "%llu in 388 06\n", (unsigned long long)first_us(c.samples));
    return log + line;
}

// Every case of a set through veltool replay, sample for sample over the
// case.s length.
void expect_replays_match(const std::string& set, const std::string& from, bool spread, size_t count) {
    const std::string dir = scratch_dir("tests-opl2-replay/" + set + (spread ? "-spread" : "-packed"));
    auto all = opl2_ref::cases(from);
    ASSERT_EQ(all.size(), count) << from;
    size_t differ = 0;
    for (const auto& [name, c] : all) {
        const std::string log = dir + "/" + name + ".log", wav = dir + "/" + name + ".wav";
        std::ofstream(log) << port_log(c, spread);
        std::string out;
        ASSERT_EQ(run_command(veltool + " replay '" + log + "' '" + wav + "'", out), 0)
            << name << ": " << out;
        recording r;
        ASSERT_TRUE(read_wav(wav, r) && is_plain_pcm(r) && r.rate == 49716) << name;
        ASSERT_EQ(r.samples.size(), c.samples + (spread ? 2 : 0)) << name;
        std::vector<int16_t> ref = opl2_ref::reference(c);
        ASSERT_EQ(ref.size(), c.samples) << name;
        const bool same = std::equal(ref.begin(), ref.end(), r.samples.begin());
        differ += !same;
        EXPECT_TRUE(same) << set << " " << name << (spread ? " (spread log)" : " (packed log)");
    }
    EXPECT_EQ(differ, 0u) << "of " << all.size();
}

TEST(Replay, ReferenceRendersThroughTheirPortLogs) {
    expect_replays_match("reference", opl2_ref::dir(), false, 7);
}

TEST(Replay, RandomRegisterProgramsThroughTheirPortLogs) {
    for (bool spread : {false, true}) expect_replays_match("fuzz", opl2_ref::fuzz_dir(), spread, 150);
}

}  // namespace
