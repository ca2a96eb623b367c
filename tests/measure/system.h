// The system on a headless machine, started as the program starts it, and
// a record of the port accesses the code under test makes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Boots (again when the input differs) with VELATONE_INPUT = input and
// VELATONE_DUT = dut; false with the reason in error.
bool start_system(const std::string& input, const std::string& dut, std::string& error);

struct port_access {
    bool write;
    uint16_t port;
    uint8_t value;
};
extern std::vector<port_access> port_trace;
void trace_ports(bool on);
// F-numbers of channel 1 in the order the chip was tuned to them, one per
// write of register 0xB0.
std::vector<int> fnums_written();
// DSP commands of a value written to 0x22C.
int dsp_commands(uint8_t command);

// An 8-bit mono WAV of the samples at the rate, written under the build tree.
std::string write_wav(const char* name, const std::vector<uint8_t>& samples, int rate);
// Keys into the keyboard buffer as BIOS words (scan << 8 | char).
void push_keys(const std::vector<uint16_t>& words);
// Keys given one at a time whenever the buffer is empty, from the next port
// access on: for runs that want more keys than the buffer holds.
void feed_keys(const std::vector<uint16_t>& words);
// A key into the keyboard buffer at the n-th direct ADC command from now on
// (the port trace is taken over for it).
void key_at_sample(int n, uint16_t word);
