// Running the real program headless with a script, and reading the
// pictures it writes.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct run_result {
    int status;            // exit status, or -1 when it did not exit
    std::string stderr_text;
};

// Runs the program in dir with the script text; env holds extra
// "NAME=value" settings.
run_result run_velatone(const std::string& dir, const std::string& script, const std::vector<std::string>& env = {});
// Runs a shell command, returning its exit status and its output (both streams).
int run_command(const std::string& cmd, std::string& output);

struct rgb_image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;  // w * h * 3
    const uint8_t* at(int x, int y) const { return &rgb[((size_t)y * w + x) * 3]; }
};
bool read_png(const std::string& path, rgb_image& out);
// Any picture file through ImageMagick, as an independent decoder.
bool read_with_convert(const std::string& path, rgb_image& out);
// The part (x, y, w, h) of a picture.
rgb_image crop(const rgb_image& img, int x, int y, int w, int h);
bool same_pixels(const rgb_image& a, const rgb_image& b);
// Where a picture lies within a larger one, searching offsets up to
// max_dx, max_dy; false when nowhere.
bool find_in(const rgb_image& big, const rgb_image& small, int max_dx, int max_dy, int& ox, int& oy);
// The names in a directory, . and .. left out.
std::set<std::string> names_in(const std::string& dir);
