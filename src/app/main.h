// Start-up and leaving: the program's entry and what it tells of itself.
// The machine calls program_main (dos.h); tools and tests that drive the
// system without its event loop start it with start_system.
#pragma once

extern const char banner_text[];     // "Velatone 1.43"
extern const char* const keys_help;  // the keys, for --help

void show_banner();
// Everything of start-up between the banner and the event loop: harmless
// breaks, the correction table, the graphics, the generator's silent initial
// state, the hot keys and the front panel (no window shown yet).
void start_system();
void init_generator();
[[noreturn]] void quit_program();
