/*
 * Boots the system for tests, remembering the last boot's settings and outcome in statics so that
 * equal settings do not boot twice, and reads back the end of a panel's ring.
 */
#include "offscreen.h"

#include "app/front_panel.h"
#include "app/generator.h"
#include "app/main.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "xview/xview.h"

bool boot_offscreen(const boot_options& want, std::string& error) {
    static bool booted = false;
    static std::string booted_with, booted_error;
    std::string key = want.input + "|" + want.dut + "|" + want.printer;
    if (booted && key == booted_with) {
        error = booted_error;
        return booted_error.empty();
    }
    // Set before the attempt, so a failed boot is also remembered and not retried with the same
    // settings.
    booted = true;
    booted_with = key;
    booted_error.clear();
    pc::Settings s = pc::offscreen_settings();
    s.input = want.input;
    s.dut = want.dut;
    s.printer = want.printer;
    if (!pc::boot_machine(s, booted_error)) {
        // An empty booted_error means success to the early return above, so a failure must always
        // leave some text.
        if (booted_error.empty()) booted_error = "the machine did not boot";
        error = booted_error;
        return false;
    }
    start_system();
    xv_show(main_win);
    return true;
}

std::string panel_end(const xobject* panel, size_t n) {
    std::string s;
    // Walks back from tail, stepping before each read, and stops at head when fewer than n
    // characters are held: "abc" with n = 2 gives "bc".
    uint16_t pos = panel->tail;
    for (size_t i = 0; i < n && pos != panel->head; i++) {
        xv_ringprev(&pos, panel->cap);
        s.insert(s.begin(), panel->ring[pos]);
    }
    return s;
}
