// veltool replay: a recorded session's port log played again, and refusals.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string veltool = std::string(BUILD_DIR) + "/veltool";

std::string dir_for(const char* name) { return scratch_dir(std::string("tests-replay/") + name); }

// The samples of a recording as VELATONE_RECORD writes it; false unless the
// header is the program's: PCM, mono, 49716 Hz, 16 bits, sizes filled in.
bool read_wav(const std::string& path, std::vector<int16_t>& out) {
    recording r;
    bool ok = read_wav(path, r) && is_plain_pcm(r) && r.rate == 49716;
    out = ok ? r.samples : std::vector<int16_t>{};
    return ok;
}

int replay(const std::string& args, std::string& output) {
    return run_command(veltool + " replay " + args, output);
}

TEST(Replay, SessionLogGivesTheRecordingsSamples) {
    // The start-up writes, the tone on for a second, off, and the program ended.
    std::string dir = dir_for("session");
    std::string script = "wait 4000\nkey Enter\nwait 1000\nkey Enter\nwait 500\nkey Alt-X\nwait 5000\n";
    run_result r = run_script(
        dir, script, {"VELATONE_RECORD=" + dir + "/rec.wav", "VELATONE_PORTLOG=" + dir + "/ports.log"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    std::vector<int16_t> rec, rep;
    ASSERT_TRUE(read_wav(dir + "/rec.wav", rec));
    std::string out;
    ASSERT_EQ(replay("'" + dir + "/ports.log' '" + dir + "/replay.wav'", out), 0) << out;
    ASSERT_TRUE(read_wav(dir + "/replay.wav", rep));
    // The replay ends at the log's last line, the recording when the program did.
    ASSERT_GT(rep.size(), size_t(4 * 49716));
    ASSERT_LE(rep.size(), rec.size());
    EXPECT_TRUE(std::equal(rep.begin(), rep.end(), rec.begin()));
    size_t sounding = size_t(std::count_if(rep.begin(), rep.end(), [](int16_t v) { return v != 0; }));
    EXPECT_GT(sounding, size_t(49716 / 2));
    // To standard output when OUT is "-": the same bytes.
    ASSERT_EQ(run_command(veltool + " replay '" + dir + "/ports.log' - > '" + dir + "/stdout.wav'", out), 0)
        << out;
    EXPECT_EQ(read_file(dir + "/stdout.wav"), read_file(dir + "/replay.wav"));
}

TEST(Replay, WritesLandOnTheSampleOfTheirTime) {
    // A key-on at t = 1006 us: floor(1006 x 49716 / 10^6) = 50, so samples
    // 0-49 are silent; the chip makes its key-on sample silent too, so the
    // tone starts at sample 51. The log ends at 2012 us: 100 samples.
    std::string dir = dir_for("timing");
    std::string log;
    int t = 0;
    char line[64];
    for (auto [reg, value] : std::vector<std::pair<int, int>>{
             {0x20, 0x21}, {0x40, 0x3F}, {0x23, 0x21}, {0x63, 0xF0}, {0xC0, 0x01}, {0xA0, 0x41}}) {
        snprintf(line, sizeof line, "%d out 388 %02x\n%d out 389 %02x\n", t + 1, reg, t + 2, value);
        log += line;
        t += 2;
    }
    log += "900 in 388 06\n";
    log += "1005 out 388 b0\n1006 out 389 2a\n";
    log += "2012 in 388 06\n";
    std::ofstream(dir + "/ports.log") << log;
    std::string out;
    ASSERT_EQ(replay("'" + dir + "/ports.log' '" + dir + "/r.wav'", out), 0) << out;
    std::vector<int16_t> s;
    ASSERT_TRUE(read_wav(dir + "/r.wav", s));
    ASSERT_EQ(s.size(), 100u);
    for (size_t i = 0; i <= 50; ++i) EXPECT_EQ(s[i], 0) << "sample " << i;
    EXPECT_NE(s[51], 0);
}

// Under a cap on the address space that the whole recording, or an
// endless line, would pass: a line from /dev/zero is refused by its number,
// a time beyond what a WAV file can count is refused by its line, and a
// recording of 1000 s (99 MB) is written whole as it is made.
TEST(Replay, EndlessOrFarLogsStayWithinAMemoryCap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the cap";
#endif
    std::string dir = dir_for("bounded");
    const std::string cap = "ulimit -v 65536 && ";
    std::string out;
    EXPECT_EQ(run_command(cap + veltool + " replay /dev/zero '" + dir + "/zero.wav'", out), 1);
    EXPECT_EQ(out, "veltool: /dev/zero:1: not a port access\n");
    for (const char* far :
         {"43195020316", "380000000000000", "18446744073709551615", "123456789012345678901234"}) {
        std::ofstream(dir + "/far.log") << "0 out 388 20\n5 out 389 01\n" << far << " in 388 06\n";
        EXPECT_EQ(run_command(cap + veltool + " replay '" + dir + "/far.log' '" + dir + "/far.wav'", out), 1);
        EXPECT_EQ(out, "veltool: " + dir + "/far.log:3: a time beyond what a WAV file can hold (43195 s)\n");
    }
    std::ofstream(dir + "/long.log") << "0 out 388 20\n5 out 389 01\n1000000000 in 388 06\n";
    ASSERT_EQ(run_command(cap + veltool + " replay '" + dir + "/long.log' '" + dir + "/long.wav'", out), 0)
        << out;
    EXPECT_EQ(out, "");
    recording r;
    ASSERT_TRUE(read_wav(dir + "/long.wav", r));
    EXPECT_TRUE(is_plain_pcm(r));
    EXPECT_EQ(r.data_size, 2u * 49716000u);
    EXPECT_EQ(r.file_size, 44u + 2u * 49716000u);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"far.log", "long.log", "long.wav"}))
        << "nothing else is written";
    fs::remove(dir + "/long.wav");
}

// A session's log cut in the middle of a line, as a crash leaves it, plays
// up to its last whole line, as the same log without the cut line does,
// with one line on standard error; from a pipe as well as from a file.
TEST(Replay, ALogCutMidLinePlaysUpToItsLastWholeLine) {
    std::string dir = dir_for("cut");
    run_result r =
        run_script(dir, "wait 4000\nkey Enter\nwait 1000\nkey Enter\nwait 500\nkey Alt-X\nwait 5000\n",
                   {"VELATONE_PORTLOG=ports.log", "VELATONE_PRINTER=none"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    std::string log = read_file(dir + "/ports.log");
    // Cut inside a line past the middle: the whole lines before it stay.
    size_t line_end = log.find('\n', log.size() / 2);
    ASSERT_NE(line_end, std::string::npos);
    size_t cut_at = line_end + 8;
    size_t whole_lines = size_t(std::count(log.begin(), log.begin() + long(line_end) + 1, '\n'));
    write_file(dir + "/cut.log", log.substr(0, cut_at));
    write_file(dir + "/whole.log", log.substr(0, line_end + 1));
    std::string out;
    ASSERT_EQ(replay("'" + dir + "/whole.log' '" + dir + "/whole.wav'", out), 0) << out;
    const std::string note = "veltool: " + dir + "/cut.log:" + std::to_string(whole_lines + 1) +
                             ": the last line has no end (the log was cut off); played up to line " +
                             std::to_string(whole_lines) + "\n";
    ASSERT_EQ(run_command(veltool + " replay '" + dir + "/cut.log' '" + dir + "/cut.wav'", out), 0);
    EXPECT_EQ(out, note);
    EXPECT_EQ(read_file(dir + "/cut.wav"), read_file(dir + "/whole.wav"));
    ASSERT_EQ(
        run_command("cat '" + dir + "/cut.log' | " + veltool + " replay /dev/stdin '" + dir + "/pipe.wav'",
                    out),
        0);
    EXPECT_EQ(read_file(dir + "/pipe.wav"), read_file(dir + "/whole.wav"));
}

// A run killed outright leaves a port log of whole lines, which plays.
TEST(Replay, ARunKilledOutrightLeavesAWholeLineLog) {
    std::string dir = dir_for("killed");
    for (int kill_at : {300000, 700000, 1100000}) {
        SCOPED_TRACE(kill_at);
        fs::remove(dir + "/ports.log");
        // The oscilloscope reads the DSP without a pause: the log grows until the kill.
        int pid = start_script(dir, "wait 4000\nkey Alt-O\nwait 3600000\n",
                               {"VELATONE_PORTLOG=ports.log", "VELATONE_PRINTER=none"});
        struct stat st {};
        for (int i = 0; i < 10000 && (stat((dir + "/ports.log").c_str(), &st) != 0 || st.st_size < kill_at);
             i++)
            usleep(1000);
        kill(pid, SIGKILL);
        wait_script(pid);
        std::string log = read_file(dir + "/ports.log");
        ASSERT_GE(log.size(), size_t(kill_at));
        EXPECT_EQ(log.back(), '\n');
        std::string out;
        EXPECT_EQ(replay("'" + dir + "/ports.log' /dev/null", out), 0) << out;
        EXPECT_EQ(out, "");
    }
}

TEST(Replay, MalformedLinesAreRefusedByNumberAndNothingIsWritten) {
    std::string dir = dir_for("refusals");
    struct Case {
        const char* bad;
    } cases[] = {{"120 out 389"},
                 {"120 put 389 20"},
                 {"x120 out 389 20"},
                 {"120 out 389 120"},
                 {"120 out 10000 20"},
                 {"120  out 389 20"},
                 {""},
                 {"120 out 389 2g"},
                 {"120 out 389 20 extra"},
                 {"10 out 388 20"}};
    for (const Case& c : cases) {
        std::ofstream(dir + "/bad.log") << "100 out 388 20\n101 in 388 06\n" << c.bad << "\n200 out 389 01\n";
        std::ofstream(dir + "/keep.wav") << "the user's file";
        std::string out;
        EXPECT_EQ(replay("'" + dir + "/bad.log' '" + dir + "/keep.wav'", out), 1) << c.bad;
        EXPECT_NE(out.find("bad.log:3: "), std::string::npos) << c.bad << ": " << out;
        EXPECT_EQ(read_file(dir + "/keep.wav"), "the user's file") << c.bad;
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir)) files += e.path().filename() != "bad.log";
        EXPECT_EQ(files, 1u) << "a temporary file was left beside keep.wav";
    }
    std::string out;
    EXPECT_EQ(replay("'" + dir + "/missing.log'", out), 1);
    EXPECT_NE(out.find("missing.log"), std::string::npos);
    EXPECT_EQ(replay("", out), 2);
    EXPECT_EQ(replay("a b c", out), 2);
    if (fs::exists("/dev/full")) {
        std::ofstream(dir + "/ok.log") << "100 out 388 20\n100000 in 388 06\n";
        EXPECT_EQ(run_command("(" + veltool + " replay '" + dir + "/ok.log' > /dev/full)", out), 1);
        EXPECT_NE(out.find("standard output: cannot be written"), std::string::npos) << out;
        // A device named as OUT is written in place, never replaced.
        EXPECT_EQ(replay("'" + dir + "/ok.log' /dev/full", out), 1);
        EXPECT_NE(out.find("/dev/full: cannot be written: disk full"), std::string::npos) << out;
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

}  // namespace
