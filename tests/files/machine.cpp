/*
 * Boots the program on a headless machine and gives tests what they need around it: a working
 * directory, file contents and the tail of a text panel. The outcome of the last boot is kept in
 * statics, so repeated calls with one printer share a machine.
 */
#include "machine.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/front_panel.h"
#include "app/generator.h"
#include "graphics.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "xview/xview.h"

bool start_system(const std::string& printer, std::string& error) {
    // A machine with another printer is built anew, panel and all.
    static bool started = false;
    static std::string started_printer, started_error;
    // A failed boot is remembered too: the same printer gets the same error again without a second
    // try.
    if (started && printer == started_printer) {
        error = started_error;
        return started_error.empty();
    }
    started = true;
    started_printer = printer;
    started_error.clear();
    pc::Settings s;
    s.headless = true;
    s.output_device = false;
    s.input = "none";
    s.printer = printer;
    if (!pc::boot_machine(s, started_error)) {
        error = started_error;
        return false;
    }
    start_system();
    xv_show(main_win);
    return true;
}

std::string enter_scratch_dir(const char* name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(BUILD_DIR) / "tests-files" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    return dir.string();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string panel_end(const xobject* panel, size_t n) {
    std::string s;
    uint16_t pos = panel->tail;
    // The step back comes before the read because tail is one past the newest character; reaching
    // head first gives fewer than n.
    for (size_t i = 0; i < n && pos != panel->head; i++) {
        xv_ringprev(&pos, panel->cap);
        s.insert(s.begin(), panel->ring[pos]);
    }
    return s;
}
