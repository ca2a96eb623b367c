// Scenario tests of the headless host, driving hostprog with input scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

// Drives hostprog through the shell and compares its exit status, output and screenshots with what
// each input script should cause. The fixture gives a test its own empty directory, which is also
// hostprog's working directory, so run.txt, out.txt and err.txt stay together there. script() uses
// a ready script and inline_script() writes one; both go through run(), which returns an Outcome
// whose status is -1 when the shell did not exit normally. The SIGTERM test forks by hand instead,
// because it needs the pid.
struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class HostRun : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id and test name keep test processes that run side by side apart. A later
        // process can get the same id, hence the clearing before the directory is made.
        dir = fs::temp_directory_path() / ("vel_host_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // A failed test keeps its scripts, output and pictures for a look afterwards.
        if (!HasFailure()) fs::remove_all(dir);
    }

    // Runs hostprog in the test's directory with the given environment.
    Outcome run(const std::string& env, const std::string& args = "") {
        // The two -u options drop values inherited from the developer's shell, which could change
        // the results. The test's own text follows them, so it may begin with more -u options, but
        // these must stand before its assignments.
        std::string cmd = "cd '" + dir.string() + "' && env -u VELATONE_MOUSE -u VELATONE_HEAP " + env +
                          " '" + HOSTPROG + "' " + args + " >out.txt 2>err.txt";
        Outcome r;
        int w = std::system(cmd.c_str());
        r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        r.out = slurp(dir / "out.txt");
        r.err = slurp(dir / "err.txt");
        return r;
    }
    Outcome script(const std::string& name, const std::string& extra = "") {
        return run("VELATONE_VIDEO=headless VELATONE_SCRIPT='" + std::string(TEST_DIR) + "/scripts/" + name +
                   "' " + extra);
    }
    Outcome inline_script(const std::string& text, const std::string& extra = "") {
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before hostprog starts.
        std::ofstream(dir / "run.txt") << text;
        return run("VELATONE_VIDEO=headless VELATONE_SCRIPT=run.txt " + extra);
    }
};

TEST_F(HostRun, ScriptWithEveryCommandRunsToStatus4) {
    Outcome r = script("every_command.txt");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "velatone: input script ended\n");
    // Each line at its own machine time (ms), seen by the program's next look
    // (a key, then the mouse, each turn); the script ends after 110 ms.
    EXPECT_EQ(r.out,
              "0 driver 1\n"
              "0 key 97\n"
              "0 mouse 320 240 0\n"
              "0 key 65\n"
              "0 key 13\n"
              "0 key 0 59\n"
              "50 key 104\n"
              "50 mouse 100 200 1\n"
              "50 key 105\n"
              "60 mouse 5 6 2\n"
              "80 break\n"
              "80 mouse 5 6 0\n"
              "80 shift 64\n");
    rgb_image img;
    ASSERT_TRUE(read_png((dir / "every.png").string(), img));
    EXPECT_EQ(img.w, 640);
    EXPECT_EQ(img.h, 400);
}

TEST_F(HostRun, ShotsShowEitherModeAtTheirInstant) {
    Outcome r = script("shots.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    rgb_image text, gfx, during, after;
    ASSERT_TRUE(read_png((dir / "text.png").string(), text));
    EXPECT_EQ(text.w, 640);
    EXPECT_EQ(text.h, 400);
    bool ink = false;  // "hostprog" in the top-left cells
    // 64 x 16 pixels are eight character cells of 8 x 16, the length of "hostprog".
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) ink |= text.packed(x, y) != 0;
    EXPECT_TRUE(ink);
    EXPECT_EQ(text.packed(320, 300), 0u);

    ASSERT_TRUE(read_png((dir / "graphics.png").string(), gfx));
    EXPECT_EQ(gfx.w, 640);
    EXPECT_EQ(gfx.h, 480);
    // bar includes both its corners, so the red square covers 0 to 99 each way and pixel 100 is
    // background again.
    EXPECT_EQ(gfx.packed(0, 0), 0xAA0000u);
    EXPECT_EQ(gfx.packed(99, 99), 0xAA0000u);
    EXPECT_EQ(gfx.packed(100, 99), 0u);
    EXPECT_EQ(gfx.packed(639, 479), 0u);

    // A shot inside a delay shows the screen as it is then.
    ASSERT_TRUE(read_png((dir / "during_delay.png").string(), during));
    // This pixel lies in the square hostprog draws from x = 100 to 199, blue before its one-second
    // delay and green after it.
    EXPECT_EQ(during.packed(150, 50), 0x0000AAu);
    ASSERT_TRUE(read_png((dir / "after_delay.png").string(), after));
    EXPECT_EQ(after.packed(150, 50), 0x00AA00u);
    EXPECT_NE(r.out.find("1010 delayed\n"), std::string::npos) << r.out;
}

TEST_F(HostRun, ScriptErrorNamesTheLineAndStartsNothing) {
    Outcome r = script("syntax_error.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("syntax_error.txt:3: bad number \"soon\" for wait"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(r.out, "") << "the program never ran";
}

TEST_F(HostRun, ScriptIsReadUpTo4MiB) {
    const std::string end = "key q\nwait 10\n";
    // The largest size allowed, 4194304 bytes, and one byte more.
    for (size_t size : {size_t(4) << 20, (size_t(4) << 20) + 1}) {
        std::string text;
        while (text.size() + 64 + end.size() <= size) text += "#" + std::string(62, '.') + "\n";
        // Fills the script to the exact size. The comment lines leave a gap of 50 bytes, or 51 for
        // the larger size, which takes 49 or 50 spaces and a newline. A gap of 0 would make the
        // unsigned count wrap round.
        text += std::string(size - text.size() - end.size() - 1, ' ') + "\n" + end;
        ASSERT_EQ(text.size(), size);
        Outcome r = inline_script(text);
        if (size == size_t(4) << 20) {
            // 7 is what hostprog returns for q, and that key stands at the very end, so the script
            // was read to its last lines.
            EXPECT_EQ(r.status, 7) << r.err;
        } else {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "velatone: cannot read the input script \"run.txt\": longer than 4 MiB\n");
        }
    }
}

TEST_F(HostRun, ExitStatuses) {
    struct Case {
        const char* script;
        const char* env;
        int status;
        const char* err;
    };
    // A key takes effect only if the script leaves time after it: Alt-X with a wait returns 0,
    // while Alt-X as the last line meets the script's end first and gives 4.
    const Case cases[] = {
        {"key q\nwait 10\n", "", 7, ""},
        {"key !\nwait 10\n", "", 3, "Abnormal program termination\n"},
        {"key Alt-X\nwait 10\n", "", 0, ""},
        {"key Alt-X\n", "", 4, "velatone: input script ended\n"},
        {"", "", 4, "velatone: input script ended\n"},
        {"wait 10\n", "VELATONE_MOUSE=x", 2, "velatone: VELATONE_MOUSE must be driver or none, not \"x\"\n"},
        {"wait 10\n", "VELATONE_HEAP=lots", 2, "velatone: VELATONE_HEAP must be"},
        {"wait 10\n", "VELATONE_VIDEO=vga", 2, "velatone: VELATONE_VIDEO must be sdl or headless"},
    };
    for (const Case& c : cases) {
        Outcome r = inline_script(c.script, c.env);
        EXPECT_EQ(r.status, c.status) << c.script << c.env;
        // rfind from position 0 can match only at the start, so this is a prefix test and a row
        // may give just the opening of a message.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.script << c.env << ": " << r.err;
    }
}

TEST_F(HostRun, NoMouseDriverAndMissingScript) {
    Outcome r = inline_script("wait 1\n", "VELATONE_MOUSE=none");
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out.rfind("0 driver 0\n", 0), 0u) << r.out;
    // No script is named here, and below one that does not exist; the message must name the
    // setting in the first case and the file in the second.
    r = run("VELATONE_VIDEO=headless");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("VELATONE_SCRIPT"), std::string::npos);
    r = run("VELATONE_VIDEO=headless VELATONE_SCRIPT=nothing.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nothing.txt"), std::string::npos);
}

TEST_F(HostRun, SigtermEndsWithZero) {
    // The b key puts hostprog in a loop that moves machine time on by a microsecond a turn, so the
    // long wait cannot run out during the test.
    std::ofstream(dir / "run.txt") << "key b\nwait 100000000\n";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so SIGINT goes back to its default first.
        signal(SIGINT, SIG_DFL);
        if (chdir(dir.c_str()) != 0 || !std::freopen("out.txt", "w", stdout)) _exit(99);
        setenv("VELATONE_VIDEO", "headless", 1);
        setenv("VELATONE_SCRIPT", "run.txt", 1);
        execl(HOSTPROG, HOSTPROG, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the exit handlers copied from
        // the test process; 98 and 99 tell a failed exec from a failed set-up.
        _exit(98);
    }
    // hostprog must have printed and flushed the b key's line before the signal comes, as the
    // output check below expects it.
    usleep(300000);
    kill(pid, SIGTERM);
    int w = 0;
    ASSERT_EQ(waitpid(pid, &w, 0), pid);
    ASSERT_TRUE(WIFEXITED(w)) << "ended by signal " << WTERMSIG(w);
    EXPECT_EQ(WEXITSTATUS(w), 0);
    EXPECT_EQ(slurp(dir / "out.txt"), "0 driver 1\n0 key 98\n");
}

TEST_F(HostRun, NoDisplayNamesTheHeadlessSetting) {
    // With both display variables gone and SDL held to x11, no window can open, even on a desktop.
    Outcome r = run("-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 VELATONE_VIDEO=sdl");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("VELATONE_VIDEO=headless"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

TEST_F(HostRun, VersionAndHelp) {
    // A bad VELATONE_MOUSE ends an ordinary run with status 2, so 0 shows that --version is
    // answered regardless of it.
    Outcome r = run("VELATONE_MOUSE=bad", "--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Velatone 1.43\n");
    r = run("", "--help");
    EXPECT_EQ(r.status, 0);
    for (const char* s : {"VELATONE_VIDEO", "VELATONE_SCRIPT", "VELATONE_HEAP", "VELATONE_MOUSE",
                          "VELATONE_DUT", "Alt-X", "F10", "Alt-O", "display rate"})
        EXPECT_NE(r.out.find(s), std::string::npos) << s;
}

}  // namespace
