// What the tests of every folder share: files read and written whole, the
// real program run headless with a script, the PNG pictures, WAV
// recordings and graph files it writes read back, and a test run alone in
// a process of its own. The booted system is in offscreen.h, the port
// trace in port_trace.h.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// A whole file (empty when it cannot be read).
std::string read_file(const std::string& path);
// Writes a whole file; false when it could not be written.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool write_file(const std::string& path, const std::string& bytes);
// The names in a directory, . and .. left out.
std::set<std::string> names_in(const std::string& dir);
// A fresh empty directory at path (relative to the build tree unless it
// starts with '/'); its full path.
std::string scratch_dir(const std::string& path);
// The same, made the current directory.
std::string enter_scratch_dir(const std::string& path);

struct run_result {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string stderr_text;
};
// Runs velatone in dir (which must exist) with the script text as
// script.txt and extra "NAME=value" settings (which win over the
// environment); standard output and error go to stdout.txt and stderr.txt
// there.
run_result run_script(const std::string& dir, const std::string& script,
                      const std::vector<std::string>& env = {});
// The same run, not waited for: the child's process id.
int start_script(const std::string& dir, const std::string& script, const std::vector<std::string>& env = {});
struct run_end {
    int status = -1;  // exit status, -1 when killed or still running at the limit
    double seconds = 0;
    long peak_kb = 0;  // the child's peak resident memory
};
// Waits for a started run, at most limit_s seconds (no limit when
// negative), then kills it.
run_end wait_script(int pid, double limit_s = -1);
// Runs a shell command, returning its exit status and its output (both streams).
int run_command(const std::string& cmd, std::string& output);
// Standard output of a shell command (its standard error passes through).
std::string command_output(const std::string& cmd);
// An outside tool (gs, convert, xmllint ...) found on PATH: the tests that
// need one skip with the reason when it is not.
bool tool_installed(const char* tool);

// A picture as 8-bit RGB triples, row by row.
struct rgb_image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // w * h * 3
    const uint8_t* at(int x, int y) const { return &rgb[((size_t)y * w + x) * 3]; }
    // The pixel as 0xRRGGBB.
    uint32_t packed(int x, int y) const {
        const uint8_t* p = at(x, y);
        return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
    }
    // The nearest of the 16 standard colours; -1 outside the picture.
    int colour(int x, int y) const;
    bool operator==(const rgb_image&) const = default;
};
bool read_png(const std::string& path, rgb_image& out);
// The same as a value: an empty picture (0 by 0) when it cannot be read.
rgb_image read_png(const std::string& path);
// Any picture file through ImageMagick, as an independent decoder.
bool read_with_convert(const std::string& path, rgb_image& out);
// The part (x, y, w, h) of a picture.
rgb_image crop(const rgb_image& img, int x, int y, int w, int h);
bool same_pixels(const rgb_image& a, const rgb_image& b);
// Where a picture lies within a larger one, searching offsets up to
// max_dx, max_dy; false when nowhere.
bool find_in(const rgb_image& big, const rgb_image& small, int max_dx, int max_dy, int& ox, int& oy);

// A WAV recording: its header as declared and its 16-bit samples (at most
// the declared data, as far as the file holds them).
struct recording {
    int rate = 0, channels = 0, bits = 0, format = 0, block_align = 0;
    uint32_t riff_size = 0, fmt_size = 0, byte_rate = 0, data_size = 0;
    size_t data_at = 0, file_size = 0;  // where the samples start; the file's length
    std::vector<int16_t> samples;
};
// False unless a RIFF WAVE file with fmt before data, mono and 16-bit (the
// header fields are filled in as far as they were read).
bool read_wav(const std::string& path, recording& out);
// A PCM WAV file's bytes: frames of 8-bit values (stored as they are at 8
// bits, scaled to 16 and 24 bits), each repeated on every channel;
// data_len, when given, overrides the data chunk's declared length.
std::string wav_bytes(int rate, int channels, int bits, const std::vector<int>& frames,
                      uint32_t data_len = 0);
// The layout VELATONE_RECORD writes: PCM, a 44-byte header, every size
// field true to the file's length.
bool is_plain_pcm(const recording& r);
// Over samples [from, to): the frequency in hertz from the interpolated
// upward zero crossings, first to last (0 with fewer than two).
double tone_frequency(const recording& r, size_t from, size_t to);
// Over samples [from, to): the RMS level in dB relative to full scale.
double rms_db(const recording& r, size_t from, size_t to);

// A graph file (.vel) as the system writes it: the header's counters and
// multiplier code, then 1000 steps of 7 graph levels.
struct vel_file {
    int multi = 0, steps = 0, mult = 0, stop = 0, start = 0;
    std::vector<uint8_t> buf = std::vector<uint8_t>(7000, 0);
    int at(int step, int g = 0) const { return buf[(size_t)step * 7 + g]; }
    // The file's 7012 bytes.
    std::vector<uint8_t> bytes() const;
};
// False unless 7012 bytes with the graph file's mark.
bool read_vel(const std::string& path, vel_file& out);

// For a test of the state a program starts in: true in a run of this test
// program made by run_test_alone for the named test ("Suite.Name").
bool is_alone_run(const std::string& test);
// Runs this test program again with only the named test, in a new process
// that starts from the program's initial state; its exit status (-1 when it
// did not exit normally) and its output in out.
int run_test_alone(const std::string& test, std::string& out);
// The two together, for the first lines of such a test: true in the test's
// own process; otherwise runs it there, expects it to pass, and is false.
inline bool in_own_process(const std::string& test) {
    if (is_alone_run(test)) return true;
    std::string out;
    EXPECT_EQ(run_test_alone(test, out), 0) << out;
    return false;
}
