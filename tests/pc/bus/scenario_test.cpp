// The real program, headless, with its output recorded.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>

#include "bus_test.h"
#include "disks.h"
#include "support.h"

namespace {

// Runs the real program headless under input scripts and judges it by exit status, stderr, peak
// memory and the WAV file it records. A finished run is measured for pitch and level, refused
// settings must end with status 2 and one line on stderr, and a recording cut off by SIGKILL must
// still have a header that fits its samples. Runs get scratch directories named after their case.
// run_script waits for the end itself, while start_script gives a pid that wait_script must
// collect.
std::string run_dir(const std::string& name) { return scratch_dir("bus_scenario_" + name); }

// These runs print nowhere, whatever else they are given.
std::vector<std::string> printing_nowhere(std::vector<std::string> env) {
    // env is a by-value copy, so the caller's list, such as a Case's, stays as it was.
    env.push_back("VELATONE_PRINTER=none");
    return env;
}

TEST(Scenario, RecordedToneHasTheGeneratorsPitchAndLevel) {
    const std::string wav = std::string(BUILD_DIR) + "/bus_scenario.wav";
    // A file left by an earlier run would otherwise pass for this run's recording if the program
    // wrote none.
    std::remove(wav.c_str());
    run_result r = run_script(run_dir("tone"), read_file(std::string(TEST_DIR) + "/tone_on.txt"),
                              {"VELATONE_RECORD=" + wav, "VELATONE_PRINTER=none"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    recording rec;
    ASSERT_TRUE(read_wav(wav, rec));
    const std::vector<int16_t>& s = rec.samples;
    ASSERT_GT(s.size(), size_t(5 * pc::sound::RATE));
    // The tone: the one long stretch of sound; measure its middle.
    auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
    // base() of the backward search is the position just past the last non-zero sample. In
    // all-zero data first is the end and last the beginning, which the next assertion refuses.
    auto last = std::find_if(s.rbegin(), s.rend(), [](int16_t v) { return v != 0; }).base();
    ASSERT_LT(first, last);
    double seconds = double(last - first) / pc::sound::RATE;
    EXPECT_NEAR(seconds, 1.0, 0.05);
    // A tenth of a second, 4971 samples, is cut from each end to keep the tone's start and release
    // out of the measurement.
    std::vector<int16_t> middle(first + pc::sound::RATE / 10, last - pc::sound::RATE / 10);
    EXPECT_NEAR(bus_test::frequency(middle), 439.991, 0.001);
    EXPECT_NEAR(*std::max_element(middle.begin(), middle.end()), 8168, 16);
    EXPECT_NEAR(*std::min_element(middle.begin(), middle.end()), -8168, 16);
}

TEST(Scenario, EndlessOrImpossibleInputsEndTheRunAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        const char* message;
    } cases[] = {
        {"script_zero",
         {"VELATONE_SCRIPT=/dev/zero"},
         "velatone: cannot read the input script \"/dev/zero\""},
        {"wav_zero",
         {"VELATONE_INPUT=wav:/dev/zero"},
         "velatone: VELATONE_INPUT=wav:/dev/zero: not a WAV file"},
        {"dut_gain", {"VELATONE_DUT=gain:760"}, "velatone: VELATONE_DUT: bad stage \"gain:760\""},
        {"dut_boost",
         {"VELATONE_DUT=lowpass:2000,peak:1000:1e308"},
         "velatone: VELATONE_DUT: bad stage \"peak:1000:1e308\""},
        {"dut_nyquist",
         {"VELATONE_DUT=peak:24857.9:22"},
         "velatone: VELATONE_DUT: bad stage \"peak:24857.9:22\""},
    };
    long limit_kb = 100 * 1024;
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's own memory comes first: measured on a run refused at once.
    limit_kb +=
        wait_script(start_script(run_dir("baseline"), "wait 1000\n", printing_nowhere({"VELATONE_MOUSE=x"})),
                    5)
            .peak_kb;
#endif
    for (const Case& c : cases) {
        std::string dir = run_dir(c.name);
        run_end e = wait_script(start_script(dir, "wait 1000\n", printing_nowhere(c.env)), 5);
        EXPECT_EQ(e.status, 2) << c.name;
        EXPECT_LT(e.seconds, 5) << c.name;
        EXPECT_LT(e.peak_kb, limit_kb) << c.name;
        std::string err = read_file(dir + "/stderr.txt");
        EXPECT_EQ(err.find(c.message), 0u) << c.name << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
    }
}

// A start refused after the devices opened (no display for the window)
// leaves the files as they were: the recording it created is gone, and the
// last run's port log and recording are not emptied.
TEST(Scenario, AStartRefusedAfterTheDevicesOpenedLeavesTheFilesAsTheyWere) {
    std::string dir = run_dir("no_display");
    write_file(dir + "/old.log", "100 out 388 20\n");
    const std::string take = wav_bytes(49716, 1, 16, {1, 2, 3, 4});
    write_file(dir + "/take.wav", take);
    for (const char* record : {"new.wav", "take.wav"}) {
        SCOPED_TRACE(record);
        std::string out;
        int st =
            run_command("cd '" + dir +
                            "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 VELATONE_VIDEO=sdl "
                            "VELATONE_PRINTER=none VELATONE_PORTLOG=old.log VELATONE_RECORD=" +
                            record + " '" VELATONE_BIN "'",
                        out);
        EXPECT_EQ(st, 2) << out;
        EXPECT_EQ(out.rfind("velatone: ", 0), 0u) << out;
        EXPECT_EQ(read_file(dir + "/old.log"), "100 out 388 20\n");
        EXPECT_EQ(read_file(dir + "/take.wav"), take);
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"old.log", "take.wav"}));
    }
}

// A recording that was there is replaced once the run has started.
TEST(Scenario, AnOldRecordingIsReplacedByTheRunThatStarts) {
    std::string dir = run_dir("old_recording");
    write_file(dir + "/take.wav", std::string(100000, 'x'));
    ASSERT_EQ(run_script(dir, "wait 3500\nkey Enter\nwait 500\nkey Enter\nkey Alt-X\nwait 4000\n",
                         {"VELATONE_RECORD=take.wav"})
                  .status,
              0)
        << read_file(dir + "/stderr.txt");
    recording r;
    ASSERT_TRUE(read_wav(dir + "/take.wav", r));
    EXPECT_TRUE(is_plain_pcm(r));
    EXPECT_GT(rms_db(r, size_t(49716 * 3.6), size_t(49716 * 3.9)), -30) << "the tone is recorded";
}

// Each refused setting of the sound card, the printer and the logs is one
// line of the program's, its value shown with the terminal's control
// characters escaped, and the run does not start.
TEST(Scenario, ARefusedSettingIsOneLineOfTheProgramsWithItsValueEscaped) {
    std::string dir = run_dir("refused");
    const std::string esc = "\x1b[31m\n";
    struct Case {
        std::string env;
        std::string line;  // how the line starts
    } cases[] = {
        {"VELATONE_INPUT=wav:/nonexistent/" + esc, "velatone: VELATONE_INPUT=wav:/nonexistent/\\e[31m\\n"},
        {"VELATONE_INPUT=radio" + esc, "velatone: VELATONE_INPUT"},
        {"VELATONE_DUT=lowpass:" + esc, "velatone: VELATONE_DUT: bad stage \"lowpass:\\e[31m\\n\""},
        {"VELATONE_PRINTER=file:" + dir,
         "velatone: VELATONE_PRINTER=file:" + dir + ": a directory, not a file"},
        {"VELATONE_PRINTER=file:/nonexistent/" + esc + "/job.prn",
         "velatone: VELATONE_PRINTER=file:/nonexistent/\\e[31m\\n/job.prn: cannot write in"},
        {"VELATONE_PRINTER=fax" + esc,
         "velatone: VELATONE_PRINTER=fax\\e[31m\\n: expected lp, file:PATH or none"},
        {"VELATONE_RECORD=/nonexistent/" + esc + ".wav",
         "velatone: VELATONE_RECORD=/nonexistent/\\e[31m\\n.wav: "},
        {"VELATONE_PORTLOG=/nonexistent/" + esc + ".log",
         "velatone: VELATONE_PORTLOG=/nonexistent/\\e[31m\\n.log: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        run_end e = wait_script(start_script(dir, "wait 1000\n", {c.env}), 5);
        EXPECT_EQ(e.status, 2);
        std::string err = read_file(dir + "/stderr.txt");
        EXPECT_EQ(err.rfind(c.line, 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    }
}

// Header sizes of a PCM WAV file: the data chunk's declared bytes, or -1
// when the header is not the recording's.
long declared_data(const std::string& b) {
    // Joins four bytes, lowest first. The uint8_t casts keep bytes from 0x80 up from turning
    // negative where char is signed: 34 C2 00 00 gives 52 + 49664 = 49716.
    auto le32 = [&](size_t at) {
        return long(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
                    uint32_t(uint8_t(b[at + 3])) << 24);
    };
    // The size test must come first, since the reads below reach byte 43. compare gives 0 on a
    // match, so a non-zero result rejects the header.
    if (b.size() < 44 || b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") || b.compare(36, 4, "data"))
        return -1;
    // The size at offset 4 leaves out the first eight header bytes, so it is the data plus 36:
    // 1000 bytes of data need 1036 there.
    if (le32(4) != le32(40) + 36 || le32(24) != pc::sound::RATE) return -1;
    return le32(40);
}

TEST(Scenario, RecordingKilledOutrightKeepsAllButTheLastSecond) {
    std::string dir = run_dir("killed");
    std::string wav = dir + "/rec.wav";
    // The tone on, then an hour of machine time: the recording grows far
    // faster than real time until the kill.
    pid_t pid = start_script(dir, "wait 4000\nkey Enter\nwait 3600000\n",
                             printing_nowhere({"VELATONE_RECORD=" + wav}));
    const off_t enough = 20 * 2 * pc::sound::RATE;  // 20 s of audio
    struct stat st {};
    auto start = std::chrono::steady_clock::now();
    // Polls even before the file exists. After 30 s it gives up, and a recording that is too short
    // then fails the size assertion below.
    while ((stat(wav.c_str(), &st) != 0 || st.st_size < enough) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // SIGKILL cannot be caught, so the program cannot finish the file: the header last written is
    // the one that stays.
    kill(pid, SIGKILL);
    run_end e = wait_script(pid, 5);
    EXPECT_EQ(e.status, -1);  // killed, not ended
    std::string b = read_file(wav);
    ASSERT_GE(off_t(b.size()), enough);
    long declared = declared_data(b);
    long held = long(b.size()) - 44;
    // The header may trail the file by up to a second, 99432 bytes, but must not promise samples
    // that are not there.
    EXPECT_LE(declared, held);
    EXPECT_GE(declared, held - 2 * pc::sound::RATE) << "more than a second lost";
    // The tone is in what the header declares.
    std::vector<int16_t> tail;
    for (long at = 44 + declared - 2 * 4096; at < 44 + declared; at += 2)
        tail.push_back(int16_t(uint8_t(b[size_t(at)]) | uint8_t(b[size_t(at) + 1]) << 8));
    EXPECT_NEAR(*std::max_element(tail.begin(), tail.end()), 8168, 16);
    // And a standard reader agrees, where there is one.
    if (std::system("python3 -c 'import wave' 2>/dev/null") == 0) {
        std::string cmd =
            "python3 -c \"import wave, sys; w = wave.open(sys.argv[1]); n = w.getnframes(); "
            "sys.exit(0 if len(w.readframes(n)) == 2 * n == " +
            std::to_string(declared) + " and w.getframerate() == 49716 else 1)\" '" + wav + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "Python's wave module refuses the recording";
    }
    // A failed ASSERT returns before this line and so leaves the directory in place; a failed
    // EXPECT does not.
    std::filesystem::remove_all(dir);
}

// Every output a headless run cannot write is one line on standard error
// naming it and the cause, and the run ends with 5, not 0: a script's
// caller must not take the old file for the new one. A start that is
// refused leaves no file of ours behind. The full folder is a real full
// filesystem where the tests may mount one, else the preloaded library
// that makes writes fail.
TEST(Scenario, EveryOutputThatCannotBeWrittenIsSaidAndEndsWithItsOwnStatus) {
    std::string base = run_dir("lost");
    small_disk disk(base + "/full", 64);
    const bool real = disk.ok;
    if (!real) std::cout << "the full folder is simulated: " << disk.why << "\n";
    const std::string full = base + "/full";
    const std::string tone = "wait 4000\nkey Enter\nwait 3000\n";
    const std::string end = "key Alt-X\nwait 4000\n";
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> env;
        bool room;   // the folder has 64 KiB free, else none
        bool stdio;  // written through stdio, which the preloaded library cannot fail
        int status;
        std::string line;            // how the one line on standard error starts
        std::set<std::string> left;  // what is in the full folder afterwards
    } cases[] = {
        {"recording",
         tone + end,
         {"VELATONE_RECORD=" + full + "/rec.wav"},
         true,
         true,
         5,
         "velatone: VELATONE_RECORD=" + full +
             "/rec.wav: cannot write the recording (No space left on device)\n",
         {"rec.wav"}},
        {"screenshot",
         tone + "shot " + full + "/s.png\n" + end,
         {},
         false,
         false,
         5,
         "velatone: line 4: cannot write the screenshot \"" + full + "/s.png\": disk full\n",
         {}},
        {"print job",
         "wait 3500\nkey F9\nwait 300\nkey F6\nwait 1000\n" + end,
         {"VELATONE_PRINTER=file:" + full + "/job.prn"},
         false,
         false,
         5,
         "velatone: cannot write the print job \"" + full + "/job.prn\": disk full\n",
         {}},
        {"port log",
         tone + end,
         {"VELATONE_PORTLOG=/dev/full"},
         false,
         false,
         5,
         "velatone: VELATONE_PORTLOG=/dev/full: cannot write the port log (No space left on device); it ends "
         "here\n",
         {}},
        {"recording refused at the start",
         tone + end,
         {"VELATONE_RECORD=" + full + "/rec.wav"},
         false,
         true,
         2,
         "velatone: VELATONE_RECORD=" + full + "/rec.wav: cannot write the file (No space left on device)\n",
         {}},
        {"port log refused after the recording opened",
         tone + end,
         {"VELATONE_RECORD=" + full + "/rec.wav", "VELATONE_PORTLOG=" + base + "/no/such/dir/ports.log"},
         true,
         false,
         2,
         "velatone: VELATONE_PORTLOG=" + base +
             "/no/such/dir/ports.log: cannot create the file (No such file or "
             "directory)\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!real && c.stdio) {
            std::cout << "skipped without a real full folder: " << c.name << "\n";
            continue;
        }
        std::vector<std::string> env = printing_nowhere(c.env);
        std::set<std::string> left = c.left;
        if (real) {
            for (const auto& f : std::filesystem::directory_iterator(full)) std::filesystem::remove(f.path());
            if (!c.room) disk.fill();
            if (!c.room) left.insert({"filler", "filler2"});
        } else {
            std::filesystem::create_directories(full);
            for (const auto& f : std::filesystem::directory_iterator(full)) std::filesystem::remove(f.path());
            env.insert(env.begin(),
                       {"LD_PRELOAD=" FAIL_IO_LIB, "ASAN_OPTIONS=verify_asan_link_order=0",
                        "FAIL_IO_MATCH=" + full + "/", c.room ? "FAIL_IO_AFTER=65536" : "FAIL_IO_AFTER=0"});
        }
        std::string dir = base + "/run";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        run_result r = run_script(dir, c.script, env);
        EXPECT_EQ(r.status, c.status) << r.stderr_text;
        EXPECT_EQ(r.stderr_text, c.line);
        EXPECT_EQ(names_in(full), left);
    }
}

}  // namespace
