// Power on and power off: the settings, the machine's devices and its host,
// the program's run and the way every run ends.
#include "pc/boot.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos.h"
#include "pc/bios/services.h"
#include "pc/bus/bus_devices.h"
#include "pc/machine.h"

namespace pc {

volatile std::sig_atomic_t sigterm_seen = 0;
volatile std::sig_atomic_t signal_seen = 0;

namespace {

constexpr int STATUS_CANNOT_START = 2;
constexpr int STATUS_ABORT = 3;
constexpr int STATUS_SCRIPT_ENDED = 4;

About g_about;
bool g_ending = false;
bool g_program_ends = false;  // dos_exit or the entry returned: the program's own end
bool g_output_lost = false;
// Signals seen; a second one while a page still goes out drops the page.
volatile std::sig_atomic_t g_signals = 0;
uint64_t g_signal_at_us = 0;  // machine time of the first look at a signal
bool g_signal_noted = false;
// How long a page that is going out when a signal comes may take to finish.
constexpr uint64_t PAGE_GRACE_US = 10000000;
// Set once the machine is built: before, a signal ends the process at once
// (it may be blocked opening a FIFO named as the script or the WAV input,
// and there is nothing yet to finish).
volatile std::sig_atomic_t g_running = 0;

constexpr const char* USAGE = "usage: velatone [--help | --version | --list-devices]";

// The machine's part of --help; the program's own follows it.
constexpr const char* HELP_TEXT =
    "Usage: velatone [--help | --version | --list-devices]\n"
    "\n"
    "Velatone is an audio signal generator and response analyser. It takes no\n"
    "other arguments; the machine it runs on is set up through the environment:\n"
    "\n"
    "  VELATONE_VIDEO    sdl, headless                     default sdl\n"
    "  VELATONE_SCRIPT   input script of a headless run    required with headless\n"
    "  VELATONE_SCALE    N (1..9), fit                     the largest whole factor that fits\n"
    "  VELATONE_OUTPUT   device, device:NAME, none         device with sdl, none with headless\n"
    "  VELATONE_RECORD   WAV file of everything played     none\n"
    "  VELATONE_INPUT    device, device:NAME, loopback,    device if one opens, else simulated\n"
    "                    wav:PATH, silence, none           loopback (said in the window title);\n"
    "                                                      loopback with headless\n";
// Then VELATONE_DUT's lines, from the parser's table, then these.
constexpr const char* HELP_TEXT_AFTER_DUT =
    "  VELATONE_HEAP     heap bytes of the run time        8388608 (57344 at least)\n"
    "  VELATONE_MOUSE    driver, none (keyboard pointer)   driver\n"
    "  VELATONE_PRINTER  lp, file:PATH, none               lp when on PATH, else file:velatone.prn\n"
    "  VELATONE_PORTLOG  file of every port write          none\n"
    "  TCBGI, BMP        where the graphics files and pictures are\n"
    "\n"
    "A sound device named (device, device:NAME) that does not open is an error;\n"
    "--list-devices prints the names. The headless host has no sound devices.\n";

// The settings' names stand at the left, their text from this column on.
constexpr int HELP_COLUMN = 20;
constexpr size_t HELP_WIDTH = 90;

// A setting's lines of --help: its text wrapped at spaces to HELP_WIDTH.
std::string help_entry(const char* name, const std::string& text) {
    std::string out = std::string("  ") + name;
    out.resize(HELP_COLUMN, ' ');
    size_t line_start = 0, word_start = 0;
    bool first_word = true;
    while (word_start < text.size()) {
        size_t word_end = text.find(' ', word_start);
        if (word_end == std::string::npos) word_end = text.size();
        const std::string word = text.substr(word_start, word_end - word_start);
        if (!first_word && out.size() - line_start + 1 + word.size() > HELP_WIDTH) {
            out += '\n';
            line_start = out.size();
            out.append(HELP_COLUMN, ' ');
        } else if (!first_word) {
            out += ' ';
        }
        out += word;
        first_word = false;
        word_start = word_end + 1;
    }
    return out + '\n';
}

void print_help(const About& about) {
    const std::string dut = help_entry(
        "VELATONE_DUT", "device under test in the loopback: " + dut::kinds_list(", ") + ", comma-separated");
    std::fputs(HELP_TEXT, stdout);
    std::fputs(dut.c_str(), stdout);
    std::fputs(HELP_TEXT_AFTER_DUT, stdout);
    if (*about.help) std::printf("\n%s", about.help);
}

// The status a shell reports: the signal itself for SIGINT and SIGHUP, so
// that the shell and make see the run was interrupted; 0 for SIGTERM.
[[noreturn]] void die_of(int sig) {
    if (sig == SIGTERM) _exit(0);
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

void on_signal(int sig) {
    if (!g_running) die_of(sig);
    signal_seen = sig;
    g_signals = g_signals + 1;
    sigterm_seen = 1;
}

// SIGINT (Ctrl-C in the terminal), SIGHUP (the terminal or the ssh session
// closed) and SIGTERM all end the run as a clean leave; inside the window
// Ctrl-C and Ctrl-Break are keys, not signals.
// Once the machine runs the handler only raises the flag, and what the
// program writes (a printer pipe among it) must not break off midway.
void install_signals(bool restart) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = restart ? SA_RESTART : 0;
    for (int sig : {SIGINT, SIGHUP, SIGTERM}) sigaction(sig, &sa, nullptr);
}

}  // namespace

bool boot_machine(const Settings& s, std::string& error) {
    // The script is read first: a bad one starts nothing.
    std::unique_ptr<Host> h;
    if (s.headless) {
        h = s.script.empty() ? make_offscreen_host() : make_headless_host(s.script, error);
        if (!h) return false;
    }
    set_host(nullptr);
    keep_settings(s);
    screen::reset();
    keyboard::reset();
    mouse::reset(s.mouse_driver);
    mouse::on_set_position(nullptr);
    heap::reset(s.heap);
    if (!bus::configure(s, error)) return false;
    if (!s.headless) {
        h = make_sdl_host(error);
        if (!h) {
            if (error.empty())
                error = "velatone: no display for the window; VELATONE_VIDEO=headless runs without one";
            bus::abandon_start();
            return false;
        }
    }
    set_host(std::move(h));
    clock::set_deadline(0);  // the host's first call, at the first tick
    return true;
}

namespace {
// Sound off and every file complete: the host's devices closed, the
// recording's header final, the printer job and the port log out.
void finish_run() {
    if (!g_ending) {
        g_ending = true;
        if (!g_program_ends) lpt::abandon();
        host().shutdown();
        bus::finish();
        set_host(nullptr);
    }
    std::fflush(nullptr);
}

int final_status(int status) {
    if (g_output_lost && settings().headless && (status == 0 || status == STATUS_SCRIPT_ENDED))
        return STATUS_OUTPUT_LOST;
    return status;
}

[[noreturn]] void program_ends(int status) {
    g_program_ends = true;
    end_run(status);
}
}  // namespace

void end_run(int status) {
    finish_run();
    std::exit(final_status(status));
}

void output_lost(const std::string& what) {
    g_output_lost = true;
    std::fprintf(stderr, "velatone: %s\n", shown(what).c_str());
    std::fflush(stderr);
}

// A page going out is finished first (bounded, and a second signal drops
// it): a clean leave never hands the spooler or the print file part of one.
void end_on_sigterm() {
    if (!g_signal_noted) {
        g_signal_noted = true;
        g_signal_at_us = clock::now();
    }
    lpt::check_idle();
    if (lpt::job_open() && g_signals < 2 && clock::now() - g_signal_at_us < PAGE_GRACE_US) return;
    const int sig = signal_seen;
    sigterm_seen = 0;
    sound::silence();
    if (sig == SIGTERM || sig == 0) end_run(0);
    finish_run();
    die_of(sig);
}

Settings offscreen_settings() {
    Settings s;
    s.headless = true;
    s.output_device = false;
    s.printer = "none";
    return s;
}

const char* program_version() { return g_about.version; }

int boot(int argc, char** argv, int (*entry)(), const About& about) {
    g_about = about;
    install_signals(false);
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            print_help(about);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("%s\n", about.version);
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "--list-devices") == 0) {
            list_sound_devices();
            return 0;
        }
        int bad = 1;
        while (bad < argc - 1 &&
               (std::strcmp(argv[bad], "--help") == 0 || std::strcmp(argv[bad], "--version") == 0 ||
                std::strcmp(argv[bad], "--list-devices") == 0))
            ++bad;
        std::fprintf(stderr, "velatone: unexpected argument \"%s\"; %s\n", shown(argv[bad]).c_str(), USAGE);
        return STATUS_CANNOT_START;
    }
    Settings s;
    std::string error;
    if (!read_settings(s, error) || !boot_machine(s, error)) {
        // Whoever wrote the message, the line is the program's and shows no
        // control character of a value as such.
        if (error.rfind("velatone: ", 0) != 0) error = "velatone: " + error;
        std::fprintf(stderr, "%s\n", shown(error).c_str());
        return STATUS_CANNOT_START;
    }
    g_running = 1;
    install_signals(true);
    program_ends(entry());
}

}  // namespace pc

void dos_exit(int status) { pc::program_ends(status); }

void dos_abort() {
    std::fputs("Abnormal program termination\n", stderr);
    pc::end_run(pc::STATUS_ABORT);
}
