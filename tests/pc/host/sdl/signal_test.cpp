// Signals from outside: SIGINT (Ctrl-C in the terminal), SIGHUP (the
// terminal or the ssh session closed) and SIGTERM end the run as a clean
// leave, with the statuses a shell reports as 130, 129 and 0, at any
// moment: during a sweep after a save, and while the run is still blocked
// at start-up opening a FIFO with no writer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The real program, headless, in dir with env; standard error to stderr.txt.
pid_t start(const fs::path& dir, const std::vector<std::string>& env) {
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // gtest or ctest may have left these ignored or blocked.
        for (int sig : {SIGINT, SIGHUP, SIGTERM}) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (chdir(dir.c_str()) != 0 || !std::freopen("stderr.txt", "w", stderr)) _exit(99);
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        execl(VELATONE_BIN, VELATONE_BIN, static_cast<char*>(nullptr));
        _exit(98);
    }
    return pid;
}

// How the run ended, as a shell reports it (128 + signal), -1 after the limit.
int shell_status(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    int w = 0;
    while (waitpid(pid, &w, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &w, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return v;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The tour's measurement, saved as first.vel, then a second measured sweep
// that goes on until a key that never comes.
const char* const SWEEP_AFTER_SAVE =
    "wait 3500\nkey Right Right Right Right Right\nwait 200\nkey Down Down Down\nwait 200\nkey 4\nwait 300\n"
    "key F2\nwait 800\nkey Up Up Up Up Up Up\nwait 200\nkey F3\nwait 800\nkey Alt-M\nwait 100\nkey Esc\n"
    "wait 20000\nkey F9\nwait 500\nclick left 10 168\nwait 300\nclick left 20 166\ntype first\nkey Enter\n"
    "wait 500\nkey Esc\nwait 300\nkey F2\nwait 300\nkey Up Up\nwait 200\nkey F3\nwait 300\nkey F10\n"
    "wait 100000000\n";

TEST(Signals, EachEndsASweepCleanlyWithItsStatus) {
    struct Case {
        int sig;
        int status;
    };
    for (Case c : {Case{SIGINT, 130}, Case{SIGHUP, 129}, Case{SIGTERM, 0}}) {
        SCOPED_TRACE(strsignal(c.sig));
        const fs::path dir = fs::path(BUILD_DIR) / ("signal_" + std::to_string(c.sig));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "run.txt") << SWEEP_AFTER_SAVE;
        pid_t pid = start(dir, {"VELATONE_VIDEO=headless", "VELATONE_SCRIPT=run.txt",
                                "VELATONE_RECORD=out.wav", "VELATONE_DUT=lowpass:2000"});
        // Once the graph is saved the second sweep runs, recording its tone.
        auto until = std::chrono::steady_clock::now() + 20s;
        while (!(fs::exists(dir / "first.vel") && fs::file_size(dir / "first.vel") == 7012) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(100ms);
        kill(pid, c.sig);
        EXPECT_EQ(shell_status(pid, 5000ms), c.status) << slurp(dir / "stderr.txt");
        EXPECT_EQ(fs::file_size(dir / "first.vel"), 7012u);
        // The recording's header declares exactly the data that is there.
        const std::string wav = slurp(dir / "out.wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(wav, 4), wav.size() - 8);
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(le32(wav, 40), wav.size() - 44);
        EXPECT_GT(wav.size(), 44u + 2 * 49716) << "more than a second of the sweeps";
    }
}

TEST(Signals, EndARunBlockedOpeningAFifo) {
    const fs::path dir = fs::path(BUILD_DIR) / "signal_fifo";
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "run.txt") << "wait 100\n";
    struct Case {
        std::vector<std::string> env;
        int sig;
        int status;
    };
    const Case cases[] = {
        {{"VELATONE_VIDEO=headless", "VELATONE_SCRIPT=fifo"}, SIGTERM, 0},
        {{"VELATONE_VIDEO=headless", "VELATONE_SCRIPT=run.txt", "VELATONE_INPUT=wav:fifo"}, SIGTERM, 0},
        {{"VELATONE_VIDEO=headless", "VELATONE_SCRIPT=run.txt", "VELATONE_INPUT=wav:fifo"}, SIGINT, 130},
        {{"VELATONE_VIDEO=headless", "VELATONE_SCRIPT=fifo"}, SIGHUP, 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.back() + " " + strsignal(c.sig));
        pid_t pid = start(dir, c.env);
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run should still be waiting for the FIFO";
        kill(pid, c.sig);
        EXPECT_EQ(shell_status(pid, 1000ms), c.status);
    }
}

}  // namespace
