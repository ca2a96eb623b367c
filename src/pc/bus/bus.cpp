// The port bus: every device registers its ports here, every access costs
// one microsecond of machine time, and the port log records what the
// program did to the hardware.
//
// Port log (VELATONE_PORTLOG), one line per port write and per read of the
// FM chip's ports 0x388/0x389, fields separated by one blank:
//   <machine time in us, decimal> out|in <port, hex> <value, 2 hex digits>
//   e.g. "123456 out 388 20" and "123500 in 388 06"
// The log is written in whole lines only, so that a run killed outright
// leaves a log that ends with a whole line (unless the kernel itself cuts
// a write short). A write that fails is said once on standard error, and
// the log stops there.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dos.h"
#include "ports.h"
#include "pc/bus/bus_devices.h"

namespace pc::bus {
namespace {

struct Port {
    InFn in = nullptr;
    OutFn out = nullptr;
};

constexpr size_t LOG_BUFFER = 1 << 16;
constexpr size_t LOG_LINE_MAX = 40;  // 20 digits, " out ", 4 + 2 hex digits, blanks, newline

struct PortLog {
    int fd = -1;
    std::string path;
    size_t used = 0;
    bool failed = false;
    // What the file held stays until the run starts writing it, so that a
    // start that is refused leaves it as it was.
    bool truncate_first = true;
    bool discard = false;  // the start was refused: nothing of this run goes in
    char buf[LOG_BUFFER];
};

struct BusState {
    Port ports[65536];
    PortLog log;
    void (*trace)(uint64_t, bool, uint16_t, uint8_t) = nullptr;
    bool finished = false;
};
std::unique_ptr<BusState> g_bus;

// Files a configure created: a start that is refused removes them again.
std::vector<std::string> g_created;

BusState& state() {
    if (!g_bus) {
        g_bus = std::make_unique<BusState>();
        pc::fm_port::attach();
        pc::dsp::attach(true);
        pc::vga::attach();
        pc::lpt::attach();
    }
    return *g_bus;
}

bool logged_read(uint16_t port) { return port == 0x388 || port == 0x389; }

void log_failed(PortLog& log, int err) {
    log.failed = true;
    log.used = 0;
    pc::output_lost("VELATONE_PORTLOG=" + log.path + ": cannot write the port log (" + std::strerror(err) +
                    "); it ends here");
}

// The buffer holds whole lines only, so each write ends at the end of a line.
void flush_log(PortLog& log) {
    if (log.truncate_first) {
        log.truncate_first = false;
        // A device or a FIFO has nothing to cut.
        struct stat st;
        if (::fstat(log.fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(log.fd, 0) != 0) {
            log_failed(log, errno);
            return;
        }
    }
    size_t done = 0;
    while (done < log.used) {
        ssize_t n = ::write(log.fd, log.buf + done, log.used - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            log_failed(log, n < 0 ? errno : ENOSPC);
            return;
        }
        done += size_t(n);
    }
    log.used = 0;
}

void close_log(PortLog& log) {
    if (log.fd < 0) return;
    if (!log.failed && !log.discard) flush_log(log);
    if (::close(log.fd) != 0 && !log.failed) log_failed(log, errno);
    log.fd = -1;
}

void log_line(PortLog& log, bool out, uint16_t port, uint8_t value) {
    if (log.failed) return;
    if (log.used + LOG_LINE_MAX > LOG_BUFFER) {
        flush_log(log);
        if (log.failed) return;
    }
    static const char hex[] = "0123456789abcdef";
    char* p = log.buf + log.used;
    char digits[20];
    int n = 0;
    uint64_t t_us = pc::clock::now();
    do digits[n++] = char('0' + t_us % 10);
    while ((t_us /= 10) != 0);
    while (n > 0) *p++ = digits[--n];
    std::memcpy(p, out ? " out " : " in ", out ? 5 : 4);
    p += out ? 5 : 4;
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        unsigned d = (port >> shift) & 15;
        if (d || started || shift == 0) {
            *p++ = hex[d];
            started = true;
        }
    }
    *p++ = ' ';
    *p++ = hex[value >> 4];
    *p++ = hex[value & 15];
    *p++ = '\n';
    log.used = size_t(p - log.buf);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

void remove_created() {
    for (const std::string& path : g_created) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    g_created.clear();
}

bool configure_devices(const Settings& s, std::string& error);

void at_exit() { finish(); }

}  // namespace

void attach(uint16_t first, uint16_t last, InFn in, OutFn out) {
    BusState& b = *g_bus;
    for (unsigned p = first; p <= last; ++p) b.ports[p] = Port{in, out};
}

void reset() {
    if (g_bus) close_log(g_bus->log);
    g_bus.reset();
    pc::input::reset();
    pc::sound::reset();
    pc::speaker::reset();
    state();
}

bool configure(const Settings& s, std::string& error) {
    g_created.clear();
    if (configure_devices(s, error)) return true;
    abandon_start();
    return false;
}

void abandon_start() {
    if (g_bus) g_bus->log.discard = true;
    reset();
    remove_created();
}

namespace {
bool configure_devices(const Settings& s, std::string& error) {
    reset();
    if (!pc::input::configure(s.input, s.dut, s.headless, error)) return false;
    if (!pc::lpt::configure(s.printer, error)) return false;
    if (!s.record.empty() && !exists(s.record)) g_created.push_back(s.record);
    if (!pc::sound::configure(s, error)) return false;
    BusState& b = state();
    pc::dsp::attach(pc::input::answers());
    if (!s.portlog.empty()) {
        if (!exists(s.portlog)) g_created.push_back(s.portlog);
        b.log.fd = ::open(s.portlog.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (b.log.fd < 0) {
            error = "velatone: VELATONE_PORTLOG=" + shown(s.portlog) + ": cannot create the file (" +
                    std::strerror(errno) + ")";
            return false;
        }
        b.log.path = s.portlog;
    }
    // A run that ends through exit() without end_run still gets its
    // recording patched and its printer job out.
    static bool at_exit_registered = false;
    if (!at_exit_registered) std::atexit(at_exit);
    at_exit_registered = true;
    return true;
}
}  // namespace

uint8_t in(uint16_t port) {
    BusState& b = state();
    pc::clock::port_access();
    const Port& p = b.ports[port];
    uint8_t v = p.in ? p.in(port) : 0xFF;
    if (b.log.fd >= 0 && logged_read(port)) log_line(b.log, false, port, v);
    if (b.trace) b.trace(pc::clock::now(), false, port, v);
    pc::lpt::check_idle();
    return v;
}

void out(uint16_t port, uint8_t value) {
    BusState& b = state();
    pc::clock::port_access();
    const Port& p = b.ports[port];
    if (p.out) p.out(port, value);
    if (b.log.fd >= 0) log_line(b.log, true, port, value);
    if (b.trace) b.trace(pc::clock::now(), true, port, value);
    pc::lpt::check_idle();
}

void finish() {
    if (!g_bus || g_bus->finished) return;
    g_bus->finished = true;
    pc::sound::finish();
    pc::lpt::finish();
    close_log(g_bus->log);
}

void set_trace(void (*fn)(uint64_t, bool, uint16_t, uint8_t)) { state().trace = fn; }

}  // namespace pc::bus

unsigned char inportb(int port) { return pc::bus::in(uint16_t(port)); }
void outportb(int port, unsigned char value) { pc::bus::out(uint16_t(port), value); }
// A 16-bit access is two byte cycles on the 8-bit devices of this machine.
unsigned inport(int port) {
    unsigned lo = inportb(port);
    return lo | (unsigned(inportb(port + 1)) << 8);
}
void outport(int port, unsigned value) {
    outportb(port, uint8_t(value));
    outportb(port + 1, uint8_t(value >> 8));
}

// BIOS data area: 0040:0008 holds the base of LPT1; everything else reads 0.
unsigned char peekb(unsigned segment, unsigned offset) {
    unsigned long linear = (unsigned long)(segment & 0xFFFF) * 16 + (offset & 0xFFFF);
    constexpr unsigned long LPT1_BASE_WORD = 0x408;
    constexpr unsigned LPT1 = 0x378;
    if (linear == LPT1_BASE_WORD) return LPT1 & 0xFF;
    if (linear == LPT1_BASE_WORD + 1) return LPT1 >> 8;
    return 0;
}
unsigned peek(unsigned segment, unsigned offset) {
    return peekb(segment, offset) | (unsigned(peekb(segment, offset + 1)) << 8);
}
