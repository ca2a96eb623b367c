// The first parallel port, base 0x378, and where its print jobs go.
//   0x378  data     the byte to send
//   0x379  status   bit 7 not busy, bit 6 no acknowledge, bit 4 selected,
//                   bit 3 no error (clear: off line, bytes are dropped)
//   0x37A  control  bit 0 strobe: set then cleared sends the data byte
// A job ends with Ctrl-D (kept in the job), after 2 s of machine time
// without a byte, or when the program ends. Only a job that ended goes on,
// whole: when the run is stopped from outside while bytes still come in
// (a signal, the window closed, the script run out) the job is dropped and
// standard error says so. A job that could not be handed on (lp failed,
// the file could not be written) shows as a printer error, bit 3 clear with
// paper out, at the next status read, once, so that the program that sent
// it can tell the user; standard error names the file and the cause.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/bus/bus_devices.h"
#include "pc/split.h"
#include "ports.h"
#include "wholefile.h"

namespace pc::lpt {
namespace {

constexpr uint64_t JOB_IDLE_US = 2000000;
constexpr uint8_t END_OF_JOB = 0x04;
constexpr uint8_t STATUS_READY = 0xD8;
constexpr uint8_t STATUS_OFF_LINE = 0x80;
constexpr uint8_t STATUS_JOB_FAILED = 0xF0;  // not busy, paper out, error

enum class Sink { LP, FILE, NONE };

struct Printer {
    Sink sink = Sink::NONE;
    std::string path;
    uint8_t data = 0;
    uint8_t control = 0x0C;
    std::string job;
    uint64_t last_byte_us = 0;
    bool job_failed = false;
};
Printer g_lpt;

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    for (const std::string& dir : split(path, ':')) {
        std::string file = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st;
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

extern "C" char** environ;

// lp in a process group of its own: Ctrl-C in the terminal reaches the
// program, which finishes its page, and not the spooler halfway through it.
bool spool(const std::string& job, std::string& why) {
    std::fflush(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGHUP, SIGTERM}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    char lp[] = "lp", dash_s[] = "-s";
    char* argv[] = {lp, dash_s, nullptr};
    pid_t pid = -1;
    int err = posix_spawnp(&pid, "lp", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (err != 0) {
        ::close(fds[1]);
        why = std::string("lp cannot be started (") + std::strerror(err) + ")";
        return false;
    }
    int cause = write_whole_fd(fds[1], job.data(), job.size());
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = WIFEXITED(status) ? "lp ended with status " + std::to_string(WEXITSTATUS(status))
                                : "lp was killed by signal " + std::to_string(WTERMSIG(status));
        return false;
    }
    if (cause != WHOLE_DONE) {
        why = std::string("lp did not take it all: ") + whole_cause(cause);
        return false;
    }
    return true;
}

void end_job() {
    if (g_lpt.job.empty()) return;
    std::string why;
    bool ok = true;
    if (g_lpt.sink == Sink::LP) {
        ok = spool(g_lpt.job, why);
        if (!ok) pc::output_lost("the print job did not reach the spooler: " + why);
    } else if (g_lpt.sink == Sink::FILE) {
        int cause = write_whole(g_lpt.path.c_str(), g_lpt.job.data(), g_lpt.job.size());
        ok = cause == WHOLE_DONE;
        if (!ok) pc::output_lost("cannot write the print job \"" + g_lpt.path + "\": " + whole_cause(cause));
    }
    if (!ok) g_lpt.job_failed = true;
    g_lpt.job.clear();
}

uint8_t status() {
    if (g_lpt.sink == Sink::NONE) return STATUS_OFF_LINE;
    if (g_lpt.job_failed) {
        g_lpt.job_failed = false;
        return STATUS_JOB_FAILED;
    }
    return STATUS_READY;
}

uint8_t read(uint16_t port) {
    switch (port) {
        case 0x378: return g_lpt.data;
        case 0x379: return status();
        default: return uint8_t(0xE0 | g_lpt.control);
    }
}

void write(uint16_t port, uint8_t value) {
    if (port == 0x378) {
        g_lpt.data = value;
        return;
    }
    if (port != 0x37A) return;
    bool strobe_end = (g_lpt.control & 1) && !(value & 1);
    g_lpt.control = value;
    if (!strobe_end || g_lpt.sink == Sink::NONE) return;
    g_lpt.job.push_back(char(g_lpt.data));
    g_lpt.last_byte_us = pc::clock::now();
    if (g_lpt.data == END_OF_JOB) end_job();
}

}  // namespace

bool configure(const std::string& printer, std::string& error) {
    g_lpt = Printer{};
    const std::string setting = "velatone: VELATONE_PRINTER=" + pc::shown(printer);
    if (printer.empty()) {
        if (on_path("lp")) {
            g_lpt.sink = Sink::LP;
        } else {
            g_lpt.sink = Sink::FILE;
            g_lpt.path = "velatone.prn";
        }
    } else if (printer == "lp") {
        if (!on_path("lp")) {
            error = setting + ": no lp command on PATH";
            return false;
        }
        g_lpt.sink = Sink::LP;
    } else if (printer == "none") {
        g_lpt.sink = Sink::NONE;
    } else if (printer.rfind("file:", 0) == 0 && printer.size() > 5) {
        g_lpt.sink = Sink::FILE;
        g_lpt.path = printer.substr(5);
        // The file itself appears with the first job; its folder must be
        // there now, and the name must be free for a file.
        struct stat st;
        if (::stat(g_lpt.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = setting + ": a directory, not a file";
            return false;
        }
        size_t slash = g_lpt.path.rfind('/');
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : g_lpt.path.substr(0, slash);
        if (::access(dir.c_str(), W_OK) != 0) {
            error = setting + ": cannot write in " + pc::shown(dir);
            return false;
        }
    } else {
        error = setting + ": expected lp, file:PATH or none";
        return false;
    }
    return true;
}

void attach() {
    g_lpt.data = 0;
    g_lpt.control = 0x0C;
    g_lpt.job.clear();
    pc::bus::attach(0x378, 0x37A, read, write);
}

void check_idle() {
    if (!g_lpt.job.empty() && pc::clock::now() - g_lpt.last_byte_us >= JOB_IDLE_US) end_job();
}

bool job_open() { return !g_lpt.job.empty(); }

void abandon() {
    if (g_lpt.job.empty()) return;
    const std::string where = g_lpt.sink == Sink::LP ? "for lp" : "for \"" + g_lpt.path + "\"";
    pc::output_lost("a print job " + where + " was dropped after " + std::to_string(g_lpt.job.size()) +
                    " bytes: the run ended before the job did");
    g_lpt.job.clear();
}

void finish() { end_job(); }

}  // namespace pc::lpt

const char* lpt_job_file() {
    using namespace pc::lpt;
    return g_lpt.sink == Sink::FILE ? g_lpt.path.c_str() : nullptr;
}
