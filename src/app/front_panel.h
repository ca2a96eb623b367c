// The front panel: twelve windows and their children, built once.
#pragma once
#include <cstdint>
// The window handles live below the measurements and files.
#include "panel/state.h"

extern int16_t help_filled;

extern const char banner_text[];  // "Velatone 1.43"
extern const char keys_help[];    // the keys, for --help

void build_front_panel();
void show_help();
