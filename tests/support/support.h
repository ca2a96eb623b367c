// What the tests of every folder share: the real program run headless with a
// script, and the PNG pictures it writes read back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Runs velatone in dir (which must exist) with the script text as
// script.txt and extra "NAME=value" settings; standard output and error go
// to stdout.txt and stderr.txt there. The exit status, or -1 when it did not
// exit normally.
int run_headless(const std::string& dir, const std::string& script, const std::vector<std::string>& env = {});
// A whole file as text (empty when it cannot be read).
std::string read_file_text(const std::string& path);
// A PNG file as 8-bit RGB triples, w * h * 3 bytes; false when it cannot be read.
bool read_png_rgb(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb);

// For a test of the state a program starts in: true in a run of this test
// program made by run_test_alone for the named test ("Suite.Name").
bool is_alone_run(const std::string& test);
// Runs this test program again with only the named test, in a new process
// that starts from the program's initial state; its exit status (-1 when it
// did not exit normally) and its output in out.
int run_test_alone(const std::string& test, std::string& out);

// A mono 16-bit WAV recording, as VELATONE_RECORD writes it.
struct recording {
    int rate = 0;
    std::vector<int16_t> samples;
};
bool read_wav(const std::string& path, recording& out);
// Over samples [from, to): the frequency in hertz from the interpolated
// upward zero crossings, first to last (0 with fewer than two).
double tone_frequency(const recording& r, size_t from, size_t to);
