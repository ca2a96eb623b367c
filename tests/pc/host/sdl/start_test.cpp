// How the real program starts, or refuses to, without any display: the
// arguments it takes, the "no display" error, the device list, and the
// sound devices a headless run cannot have. Every refusal is one line on
// standard error and status 2, at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct Result {
    int status = -1;
    std::string out, err;
    double seconds = 0;
};

// Runs the shell command line with the program's path in front of args;
// standard output and error apart.
Result run(const std::string& env, const std::string& args) {
    const std::string err_file =
        std::string(BUILD_DIR) + "/start_test_stderr_" + std::to_string(getpid()) + ".txt";
    const std::string cmd = "cd '" BUILD_DIR
                            "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELATONE_VIDEO "
                            "-u VELATONE_SCRIPT -u VELATONE_INPUT -u VELATONE_OUTPUT " +
                            env + " timeout 10 " VELATONE_BIN " " + args + " 2>'" + err_file + "'";
    Result r;
    auto t0 = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (FILE* f = std::fopen(err_file.c_str(), "r")) {
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.err.append(buf, n);
        std::fclose(f);
    }
    std::remove(err_file.c_str());
    return r;
}

long lines(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

TEST(Start, RefusalsAreOneLineAndStatusTwoAtOnce) {
    const std::string script = "VELATONE_VIDEO=headless VELATONE_SCRIPT=" TEST_DIR "/main_window.txt ";
    struct Case {
        std::string env, args, says;
    };
    const Case cases[] = {
        {"", "", "no display for the window"},  // SDL would fall back to a driver that shows nothing
        {"SDL_VIDEODRIVER=x11", "", "VELATONE_VIDEO=headless"},
        {"", "foo", "usage: velatone [--help | --version | --list-devices]"},
        {"", "-h", "unexpected argument \"-h\""},
        {"", "--help extra", "unexpected argument \"extra\""},
        {"", "--version --help", "usage: velatone"},
        {script + "VELATONE_INPUT=device", "",
         "velatone: VELATONE_INPUT=device: the headless host has no sound"},
        {script + "VELATONE_INPUT=device:Mic", "", "VELATONE_INPUT=device"},
        {script + "VELATONE_OUTPUT=device", "",
         "velatone: VELATONE_OUTPUT=device: the headless host has no sound"},
    };
    for (const Case& c : cases) {
        Result r = run(c.env, c.args);
        SCOPED_TRACE(c.env + " velatone " + c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_LT(r.seconds, 2.0);
    }
}

TEST(Start, HelpVersionAndTheDeviceListNeedNoDisplay) {
    Result help = run("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: velatone [--help | --version | --list-devices]\n", 0), 0u) << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;
    Result version = run("", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Velatone 1.43\n");

    // SDL's dummy driver lists one device of each kind; whatever the
    // machine's own driver, the list ends 0 with nothing of the libraries'.
    Result dummy = run("SDL_AUDIODRIVER=dummy", "--list-devices");
    EXPECT_EQ(dummy.status, 0) << dummy.err;
    EXPECT_EQ(dummy.out,
              "sound driver: dummy\n"
              "output devices:\n"
              "  System audio output device\n"
              "capture devices:\n"
              "  System audio capture device\n");
    EXPECT_TRUE(dummy.err.empty()) << dummy.err;
    Result own = run("", "--list-devices");
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(own.out.rfind("sound driver: ", 0), 0u) << own.out;
    EXPECT_TRUE(own.err.empty()) << own.err;
    EXPECT_LT(own.seconds, 5.0);
}

}  // namespace
