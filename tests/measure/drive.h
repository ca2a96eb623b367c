// What the measuring tests feed the booted system: keys into the BIOS
// keyboard buffer, at once or paced by the code under test, and WAV files
// for the sound card's input.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An 8-bit mono WAV of the samples at the rate, written under the build tree.
std::string write_wav(const char* name, const std::vector<uint8_t>& samples, int rate);
// Keys into the keyboard buffer as BIOS words (scan << 8 | char).
void push_keys(const std::vector<uint16_t>& words);
// Keys given one at a time whenever the buffer is empty, from the next port
// access on: for runs that want more keys than the buffer holds.
void feed_keys(const std::vector<uint16_t>& words);
// A key into the keyboard buffer at the first direct ADC command of the
// visit-th time the chip is tuned to the F-number (the port trace is
// taken over for it).
void key_at_visit(int fnum, int visit, uint16_t word);
// fn called at each of the direct ADC commands numbered in at (ascending,
// from 1 at the next one; the port trace is taken over for it), and the
// commands counted since.
void call_at_conversions(const std::vector<long>& at, void (*fn)());
long conversions_counted();
