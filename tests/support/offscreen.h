// The system on an offscreen machine, started as the program starts it but
// without the banner and the event loop, for tests of the screen, the
// toolkit, the front panel and what hangs off them.
#pragma once
#include <cstddef>
#include <string>

#include "screen.h"

struct xobject;

// The settings a test boots with, as the VELATONE_ variables of those names
// would give them; the screen is offscreen and the sound goes nowhere.
struct boot_options {
    std::string input = "";        // VELATONE_INPUT ("" = the default)
    std::string dut = "";          // VELATONE_DUT
    std::string printer = "none";  // VELATONE_PRINTER
};
// Boots and starts the system, the main window shown; again only when the
// settings differ from the last boot's (the same ones give the last answer).
// False with the reason in error.
bool boot_offscreen(const boot_options& s, std::string& error);

// The last n characters a text panel's ring took.
std::string panel_end(const xobject* panel, size_t n);
