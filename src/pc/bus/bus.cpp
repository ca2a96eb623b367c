// The port bus: every device registers its ports here, every access costs
// one microsecond of machine time, and the port log records what the
// program did to the hardware.
//
// Port log (VELATONE_PORTLOG), one line per port write and per read of the
// FM chip's ports 0x388/0x389, fields separated by one blank:
//   <machine time in us, decimal> out|in <port, hex> <value, 2 hex digits>
//   e.g. "123456 out 388 20" and "123500 in 388 06"
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dos.h"
#include "ports.h"
#include "pc/bus/bus_devices.h"

namespace pc::bus {
namespace {

struct Port {
    InFn in = nullptr;
    OutFn out = nullptr;
};

struct BusState {
    Port ports[65536];
    FILE* log = nullptr;
    void (*trace)(uint64_t, bool, uint16_t, uint8_t) = nullptr;
    bool finished = false;
};
std::unique_ptr<BusState> g_bus;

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

void at_exit() { finish(); }

}  // namespace

void attach(uint16_t first, uint16_t last, InFn in, OutFn out) {
    BusState& b = *g_bus;
    for (unsigned p = first; p <= last; ++p) b.ports[p] = Port{in, out};
}

void reset() {
    if (g_bus && g_bus->log) std::fclose(g_bus->log);
    g_bus.reset();
    pc::input::reset();
    pc::sound::reset();
    pc::speaker::reset();
    state();
}

bool configure(const Settings& s, std::string& error) {
    reset();
    if (!pc::input::configure(s.input, s.dut, s.headless, error)) return false;
    if (!pc::lpt::configure(s.printer, error)) return false;
    if (!pc::sound::configure(s, error)) return false;
    BusState& b = state();
    pc::dsp::attach(pc::input::answers());
    if (!s.portlog.empty()) {
        b.log = std::fopen(s.portlog.c_str(), "w");
        if (!b.log) {
            error = "VELATONE_PORTLOG=" + s.portlog + ": cannot create the file";
            return false;
        }
        std::setvbuf(b.log, nullptr, _IOFBF, 1 << 16);
    }
    // A run that ends through exit() without end_run still gets its
    // recording patched and its printer job out.
    static bool at_exit_registered = false;
    if (!at_exit_registered) std::atexit(at_exit);
    at_exit_registered = true;
    return true;
}

uint8_t in(uint16_t port) {
    BusState& b = state();
    pc::clock::port_access();
    const Port& p = b.ports[port];
    uint8_t v = p.in ? p.in(port) : 0xFF;
    if (b.log && logged_read(port))
        std::fprintf(b.log, "%llu in %x %02x\n", (unsigned long long)pc::clock::now(), port, v);
    if (b.trace) b.trace(pc::clock::now(), false, port, v);
    pc::lpt::check_idle();
    return v;
}

void out(uint16_t port, uint8_t value) {
    BusState& b = state();
    pc::clock::port_access();
    const Port& p = b.ports[port];
    if (p.out) p.out(port, value);
    if (b.log) std::fprintf(b.log, "%llu out %x %02x\n", (unsigned long long)pc::clock::now(), port, value);
    if (b.trace) b.trace(pc::clock::now(), true, port, value);
    pc::lpt::check_idle();
}

void finish() {
    if (!g_bus || g_bus->finished) return;
    g_bus->finished = true;
    pc::sound::finish();
    pc::lpt::finish();
    if (g_bus->log) {
        std::fclose(g_bus->log);
        g_bus->log = nullptr;
    }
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
