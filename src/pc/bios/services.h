// Entry points between the BIOS, DOS and run-time services of the machine.
#pragma once
#include "bios.h"

namespace pc {
namespace heap {
void reset(unsigned long budget);  // frees every block; the budget is the new size
}
namespace keyboard {
void int16(REGS& r);
}
namespace mouse {
void int33(REGS& r);
bool unread_change();  // the host moved or clicked since the program last read
}  // namespace mouse
// Anything delivered that the program has not looked at yet: a poll with
// input pending is not waiting.
bool input_pending();
}  // namespace pc
