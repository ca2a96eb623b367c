// Software interrupts the system calls: int 16h (keyboard) and int 33h
// (mouse). Any other number answers nothing and leaves the registers as given.
#include "bios.h"
#include "pc/bios/services.h"

int int86(int intno, REGS* inregs, REGS* outregs) {
    REGS r = *inregs;
    if (intno == 0x16)
        pc::keyboard::int16(r);
    else if (intno == 0x33)
        pc::mouse::int33(r);
    *outregs = r;
    return r.x.ax;
}
