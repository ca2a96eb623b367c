// The ports the code under test touches, recorded live through the bus's
// trace hook or read back from a VELATONE_PORTLOG file, with the FM
// register writes and the DSP commands decoded.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct traced_access {
    bool write;
    uint16_t port;
    uint8_t value;
    uint64_t us = 0;  // machine time
};
// Every access since the last trace_ports(true); off stops recording and
// keeps what was recorded.
extern std::vector<traced_access> port_trace;
void trace_ports(bool on);
// A port log as the program writes it (reads of ports it does not log
// are absent); false when it cannot be read.
bool read_port_log(const std::string& path, std::vector<traced_access>& out);

// The accesses to ports first..last, in order.
std::vector<traced_access> accesses_to(uint16_t first, uint16_t last,
                                       const std::vector<traced_access>& t = port_trace);
// FM register writes (index, value) in the order made.
std::vector<std::pair<int, int>> fm_register_writes(const std::vector<traced_access>& t = port_trace);
// Channel 1's F-numbers in the order the chip was tuned to them, one per
// write of register 0xB0, with the time of that write.
std::vector<std::pair<uint64_t, int>> fnum_tunings(const std::vector<traced_access>& t = port_trace);
std::vector<int> fnums_written(const std::vector<traced_access>& t = port_trace);
// DSP commands of a value written to 0x22C.
int dsp_commands(uint8_t command, const std::vector<traced_access>& t = port_trace);
