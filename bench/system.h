// The system started on an offscreen machine, as the program starts it but
// without the banner and the event loop, for the benchmarks that drive it.
#pragma once
#include <cstdio>
#include <string>

#include "app/front_panel.h"
#include "app/generator.h"
#include "app/main.h"
#include "pc/boot.h"
#include "xview/xview.h"

// input: a VELATONE_INPUT value; empty for the headless default, the loopback.
inline bool boot_system(const char* input = "") {
    pc::Settings s = pc::offscreen_settings();
    s.input = input;
    std::string error;
    if (!pc::boot_machine(s, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    start_system();
    xv_show(main_win);
    return true;
}
