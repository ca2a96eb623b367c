// BIOS and driver software interrupts: int 16h (keyboard) and int 33h (mouse).
#pragma once

struct WORDREGS {
    unsigned short ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    unsigned char al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};

// Flag bits of REGS.x.flags after a call.
enum { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };

// int 16h: AH 0 read a key (AX = scan << 8 | char), AH 1 test (zero flag set
// when none waits, otherwise AX shows the key and it stays), AH 2 shift flags
// in AL. int 33h: AX 0 reset (AX nonzero when a driver is there, BX buttons),
// 1 show, 2 hide, 3 read (BX buttons, CX x, DX y), 4 set position (CX, DX).
// Each keyboard or mouse call is a poll.
int int86(int intno, REGS* inregs, REGS* outregs);

// int 16h through the run time's wrapper: cmd 0 read, 1 test (0 when no key,
// else the waiting key's word), 2 shift flags.
int bioskey(int cmd);

// Shift flag bits of int 16h function 2.
enum {
    KB_RSHIFT = 0x01,
    KB_LSHIFT = 0x02,
    KB_CTRL = 0x04,
    KB_ALT = 0x08,
    KB_SCROLL = 0x10,
    KB_NUM = 0x20,
    KB_CAPS = 0x40,
    KB_INSERT = 0x80
};
