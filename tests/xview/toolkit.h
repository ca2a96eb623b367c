// A fresh machine and toolkit for each test, offscreen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "screen.h"
#include "xview/xview_private.h"

void boot_toolkit(unsigned long heap = 8ul << 20, bool mouse_driver = true);
// As boot_toolkit, the machine's input being `events` (headless script
// lines) and then harmless ones for stray polls.
void boot_scripted(const std::string& events, bool mouse_driver = true);
// Pushes one BIOS key word (scan << 8 | character).
void key(uint16_t word);
xobject* make_window(int x, int y, int w, int h, const char* title = "");
// For a run that a fault ends: the heap the program holds then is never
// given back by design, so the sanitizer's leak report at that end says
// nothing.
void no_leak_report();
// Holds heap until only `left` bytes are free.
void leave_free(unsigned long left);
