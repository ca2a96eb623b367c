// Machine time. One clock in microseconds drives delays, the devices' timing
// and the host's input: the host asks to be called at a deadline, and every
// advance of the clock that reaches it calls the host first, so input lands
// at its own machine time even inside a long delay.
#include <cstdint>
#include <limits>

#include "dos.h"
#include "pc/boot.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();
constexpr uint64_t POLL_US = 10;
constexpr uint64_t PORT_US = 1;
// Polls in a row, with nothing waiting and nothing else between them, that
// mean the program only waits. One look at the input can take several polls
// (the keyboard-driven pointer reads the shift flags and then tests for a
// key), so a couple of polls is not yet a loop that waits.
constexpr int WAITING_POLLS = 8;

// A machine without a host (unit tests of single devices): nothing arrives.
class NullHost final : public Host {
public:
    void on_deadline(uint64_t) override {}
    void wait_input() override {}
    void shutdown() override {}
    bool real_time() const override { return false; }
};

struct ClockState {
    uint64_t now_us = 0;
    uint64_t deadline_us = NEVER;
    int polls_in_row = 0;
};
ClockState g_clock;

NullHost g_null_host;
std::unique_ptr<Host> g_host;

// Calls the host at each deadline up to target_us, with time standing at the
// deadline; the host may set the next one from inside.
void reach(uint64_t target_us) {
    while (g_clock.deadline_us <= target_us) {
        uint64_t due_us = g_clock.deadline_us;
        if (due_us > g_clock.now_us) g_clock.now_us = due_us;
        g_clock.deadline_us = NEVER;
        host().on_deadline(g_clock.now_us);
        if (sigterm_seen) end_on_sigterm();  // also in the middle of a long delay
    }
    if (target_us > g_clock.now_us) g_clock.now_us = target_us;
}

}  // namespace

Host& host() { return g_host ? *g_host : static_cast<Host&>(g_null_host); }

void set_host(std::unique_ptr<Host> h) {
    g_host = std::move(h);
    g_clock = ClockState{};
}

namespace clock {

uint64_t now() { return g_clock.now_us; }

void advance(uint64_t us) {
    if (sigterm_seen) end_on_sigterm();
    g_clock.polls_in_row = 0;
    reach(g_clock.now_us + us);
}

void port_access() {
    g_clock.polls_in_row = 0;
    g_clock.now_us += PORT_US;
    if (g_clock.now_us >= g_clock.deadline_us) reach(g_clock.now_us);
}

void poll(bool input_waiting) {
    if (sigterm_seen) end_on_sigterm();
    g_clock.now_us += POLL_US;
    if (g_clock.now_us >= g_clock.deadline_us) reach(g_clock.now_us);
    if (input_waiting) {
        g_clock.polls_in_row = 0;
    } else if (++g_clock.polls_in_row >= WAITING_POLLS) {
        g_clock.polls_in_row = 0;
        host().wait_input();
    }
}

void block() {
    if (sigterm_seen) end_on_sigterm();
    g_clock.polls_in_row = 0;
    host().wait_input();
}

void set_deadline(uint64_t t_us) { g_clock.deadline_us = t_us; }

uint64_t deadline() { return g_clock.deadline_us; }

void jump_to(uint64_t t_us) { reach(t_us); }

}  // namespace clock
}  // namespace pc

void delay(unsigned milliseconds) { pc::clock::advance(uint64_t(milliseconds) * 1000); }

void delay_us(unsigned long microseconds) { pc::clock::advance(microseconds); }
