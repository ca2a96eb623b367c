/*
 * Boots the emulated machine for the measuring tests and watches its port traffic through one bus
 * trace callback. Recording accesses, feeding queued keys and timing a key by sample count each
 * install their own callback with pc::bus::set_trace, so a test uses one at a time. The recorder
 * fills port_trace, which fnums_written and dsp_commands then decode.
 */
#include "system.h"

#include <filesystem>
#include <fstream>

#include "app/front_panel.h"
#include "app/generator.h"
#include "graphics.h"
#include "measure/sweep_graph.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "xview/xview.h"

std::vector<port_access> port_trace;

bool start_system(const std::string& input, const std::string& dut, std::string& error) {
    static bool started = false;
    static std::string started_with, started_error;
    std::string key = input + "|" + dut;
    if (started && key == started_with) {
        error = started_error;
        return started_error.empty();
    }
    // Set before booting, so a failed boot is remembered too: the same input and dut then return
    // the stored error without a second attempt.
    started = true;
    started_with = key;
    started_error.clear();
    pc::Settings s = pc::offscreen_settings();
    s.input = input;
    s.dut = dut;
    if (!pc::boot_machine(s, started_error)) {
        error = started_error;
        return false;
    }
    start_system();
    xv_show(main_win);
    return true;
}

static std::vector<uint16_t> key_queue;
static size_t key_next = 0;

static void record(uint64_t, bool write, uint16_t port, uint8_t value) {
    port_trace.push_back({write, port, value});
}

static void feed(uint64_t, bool, uint16_t, uint8_t) {
    if (key_next < key_queue.size() && pc::keyboard::empty()) pc::keyboard::push(key_queue[key_next++]);
}

void trace_ports(bool on) {
    // Cleared when switching off as well, so read the results before calling this with false.
    port_trace.clear();
    pc::bus::set_trace(on ? record : nullptr);
}

void feed_keys(const std::vector<uint16_t>& words) {
    key_queue = words;
    key_next = 0;
    pc::bus::set_trace(words.empty() ? nullptr : feed);
}

std::vector<int> fnums_written() {
    std::vector<int> out;
    int reg = -1, low = 0;
    for (const port_access& a : port_trace) {
        if (!a.write) continue;
        if (a.port == 0x388) reg = a.value;
        if (a.port != 0x389) continue;
        if (reg == 0xA0) low = a.value;
        // The low byte is held until register 0xB0 supplies the top two bits: 0x41 in 0xA0, then
        // 0x32 in 0xB0, gives 0x241, or 577.
        if (reg == 0xB0) out.push_back(low | (a.value & 3) << 8);
    }
    return out;
}

int dsp_commands(uint8_t command) {
    int n = 0;
    for (const port_access& a : port_trace)
        if (a.write && a.port == 0x22C && a.value == command) n++;
    return n;
}

// Low byte first, as RIFF requires, whatever the host's byte order.
static void put16(std::ofstream& f, uint16_t v) { f.put((char)(v & 0xFF)).put((char)(v >> 8)); }
static void put32(std::ofstream& f, uint32_t v) {
    put16(f, (uint16_t)(v & 0xFFFF));
    put16(f, (uint16_t)(v >> 16));
}

std::string write_wav(const char* name, const std::vector<uint8_t>& samples, int rate) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(BUILD_DIR) / "tests-measure";
    fs::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream f(path, std::ios::binary);
    f.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    put32(f, 36 + (uint32_t)samples.size());
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);
    put16(f, 1);
    put32(f, (uint32_t)rate);
    put32(f, (uint32_t)rate);
    put16(f, 1);
    put16(f, 8);
    f.write("data", 4);
    put32(f, (uint32_t)samples.size());
    f.write((const char*)samples.data(), (std::streamsize)samples.size());
    return path;
}

void push_keys(const std::vector<uint16_t>& words) {
    for (uint16_t w : words) pc::keyboard::push(w);
}

static int samples_left = 0;
static uint16_t key_due = 0;

static void count_samples(uint64_t, bool write, uint16_t port, uint8_t value) {
    // Once the count reaches zero this guard ignores later commands, so the key is pushed once; an
    // n of zero or less pushes none.
    if (!write || port != 0x22C || value != 0x20 || samples_left <= 0) return;
    if (--samples_left == 0) pc::keyboard::push(key_due);
}

void key_at_sample(int n, uint16_t word) {
    samples_left = n;
    key_due = word;
    pc::bus::set_trace(count_samples);
}
