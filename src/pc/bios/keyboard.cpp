// The BIOS keyboard: the type-ahead buffer, the shift flags, int 16h, the
// run time's kbhit/getch and the Ctrl-Break hook.
//
// Buffer word:  bits 15-8 scan code, bits 7-0 character (0 for extended keys)
// int 16h:      AH 0  wait for and remove a key      -> AX word
//               AH 1  test, the key stays            -> ZF set when none, else AX word
//               AH 2  shift flags                    -> AL
#include <cstdint>
#include <cstdio>

#include "bios.h"
#include "conio.h"
#include "dos.h"
#include "pc/bios/services.h"
#include "pc/machine.h"

namespace pc {
namespace {

constexpr int BUFFER_KEYS = 15;  // the BIOS ring has 16 words, one always free

uint16_t g_buffer[BUFFER_KEYS] = {};
int g_head = 0;  // next word to read
int g_count = 0;
uint8_t g_shift = 0;
int g_pending_scan = -1;  // getch: the scan code after an extended key's 0
int g_break_check = 0;    // setcbrk
int (*g_break_handler)() = nullptr;
bool g_shift_unread = false;  // lock or shift changed since the last read

uint16_t pop() {
    uint16_t w = g_buffer[g_head];
    g_head = (g_head + 1) % BUFFER_KEYS;
    --g_count;
    return w;
}

void poll() { clock::poll(input_pending()); }

// getch and int 16h function 0 with nothing typed: the program waits. A
// virtual host that neither moves time nor types has nothing more to give.
void wait_for_key() {
    while (g_count == 0) {
        uint64_t before_us = clock::now();
        clock::block();
        if (g_count == 0 && clock::now() == before_us && !host().real_time()) {
            std::fputs("velatone: input script ended\n", stderr);
            end_run(4);
        }
    }
}

}  // namespace

namespace keyboard {

bool push(uint16_t word) {
    if (g_count == BUFFER_KEYS) return false;
    g_buffer[(g_head + g_count) % BUFFER_KEYS] = word;
    ++g_count;
    return true;
}

bool empty() { return g_count == 0; }

void set_shift(uint8_t flags) {
    if (flags != g_shift) g_shift_unread = true;
    g_shift = flags;
}

uint8_t shift() { return g_shift; }

void ctrl_break() {
    // Without a handler, or when it says so, DOS ends the program.
    if (g_break_handler && g_break_handler() != 0) return;
    sound::silence();
    end_run(0);
}

void reset() {
    g_head = 0;
    g_count = 0;
    g_shift = 0;
    g_shift_unread = false;
    g_pending_scan = -1;
    g_break_check = 0;
    g_break_handler = nullptr;
}

void int16(REGS& r) {
    switch (r.h.ah) {
        case 0:
            poll();
            wait_for_key();
            r.x.ax = pop();
            break;
        case 1:
            poll();
            if (g_count == 0) {
                r.x.flags |= FLAG_ZERO;
            } else {
                r.x.flags &= ~FLAG_ZERO;
                r.x.ax = g_buffer[g_head];
            }
            break;
        case 2:
            poll();
            r.h.al = g_shift;
            g_shift_unread = false;
            break;
        default: break;
    }
}

}  // namespace keyboard

bool input_pending() {
    return g_count > 0 || g_pending_scan >= 0 || g_shift_unread || mouse::unread_change();
}
}  // namespace pc

int bioskey(int cmd) {
    REGS r{};
    r.h.ah = static_cast<unsigned char>(cmd);
    pc::keyboard::int16(r);
    if (cmd == 1) return (r.x.flags & FLAG_ZERO) ? 0 : r.x.ax;
    if (cmd == 2) return r.h.al;
    return r.x.ax;
}

int kbhit() {
    pc::poll();
    return pc::g_count > 0 || pc::g_pending_scan >= 0;
}

int getch() {
    using namespace pc;
    if (g_pending_scan >= 0) {
        int scan = g_pending_scan;
        g_pending_scan = -1;
        return scan;
    }
    if (g_count == 0) {
        poll();
        wait_for_key();
    }
    uint16_t w = pop();
    int ch = w & 0xFF;
    if (ch == 0) g_pending_scan = w >> 8;
    return ch;
}

int setcbrk(int cbrkvalue) {
    pc::g_break_check = cbrkvalue ? 1 : 0;
    return pc::g_break_check;
}

void ctrlbrk(int (*handler)()) { pc::g_break_handler = handler; }
