/*
 * Gathers port accesses as one list, either live through the bus hook or parsed from a log, so the
 * same decoders serve both. The FM decoders replay the writes in order: 0x388 selects a register
 * and 0x389 gives its value, so they must remember the last selection.
 */
#include "port_trace.h"

#include <cstdio>
#include <sstream>

#include "pc/machine.h"
#include "support.h"

std::vector<traced_access> port_trace;

static void record(uint64_t us, bool write, uint16_t port, uint8_t value) {
    port_trace.push_back({write, port, value, us});
}

void trace_ports(bool on) {
    if (on) port_trace.clear();
    pc::bus::set_trace(on ? record : nullptr);
}

// Lines of "<us> out|in <port hex> <value hex>".
bool read_port_log(const std::string& path, std::vector<traced_access>& out) {
    out.clear();
    std::string text = read_file(path);
    // read_file gives an empty string for a missing file and an empty one alike, so both are
    // refused.
    if (text.empty()) return false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long us;
        char dir[4];
        unsigned port, value;
        // The width 3 leaves room for the terminator in dir. Lines without all four fields are
        // skipped, so a log with none that parse still returns true, with out empty.
        if (std::sscanf(line.c_str(), "%llu %3s %x %x", &us, dir, &port, &value) != 4) continue;
        out.push_back({std::string(dir) == "out", (uint16_t)port, (uint8_t)value, us});
    }
    return true;
}

std::vector<traced_access> accesses_to(uint16_t first, uint16_t last, const std::vector<traced_access>& t) {
    std::vector<traced_access> out;
    for (const traced_access& a : t)
        if (a.port >= first && a.port <= last) out.push_back(a);
    return out;
}

std::vector<std::pair<int, int>> fm_register_writes(const std::vector<traced_access>& t) {
    std::vector<std::pair<int, int>> w;
    // Stays -1 for a value written before any register was selected.
    int reg = -1;
    for (const traced_access& a : t) {
        if (!a.write) continue;
        if (a.port == 0x388) reg = a.value;
        if (a.port == 0x389) w.push_back({reg, a.value});
    }
    return w;
}

std::vector<std::pair<uint64_t, int>> fnum_tunings(const std::vector<traced_access>& t) {
    std::vector<std::pair<uint64_t, int>> out;
    int reg = -1, low = 0;
    for (const traced_access& a : t) {
        if (!a.write) continue;
        if (a.port == 0x388) reg = a.value;
        if (a.port != 0x389) continue;
        if (reg == 0xA0) low = a.value;
        // The low two bits of 0xB0 go above the eight from 0xA0: 0x57 then 0x31 gives 0x157, or
        // 343. Writing 0xA0 alone adds no entry.
        if (reg == 0xB0) out.push_back({a.us, low | (a.value & 3) << 8});
    }
    return out;
}

std::vector<int> fnums_written(const std::vector<traced_access>& t) {
    std::vector<int> out;
    for (const auto& tuning : fnum_tunings(t)) out.push_back(tuning.second);
    return out;
}

int dsp_commands(uint8_t command, const std::vector<traced_access>& t) {
    int n = 0;
    for (const traced_access& a : t)
        if (a.write && a.port == 0x22C && a.value == command) n++;
    return n;
}
