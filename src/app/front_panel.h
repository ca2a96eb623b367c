// The front panel: twelve windows and their children, built once.
#pragma once
#include <cstdint>
// The window handles live below the measurements and files.
#include "panel/state.h"

extern int16_t help_filled;

void build_front_panel();
void show_help();
