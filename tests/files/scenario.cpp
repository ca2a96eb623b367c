/*
 * Runs shell commands and the headless program, and loads, crops and compares the pictures they
 * leave. Pictures are brought to RGB with three bytes a pixel, other formats by way of a converted
 * PNG, so that comparing two is a plain comparison of size and bytes.
 */
#include "scenario.h"
#include "support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

int run_command(const std::string& cmd, std::string& output) {
    output.clear();
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int st = pclose(p);
    // A shell ended by a signal has no exit status and gives -1, the same as a failed popen.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

run_result run_velatone(const std::string& dir, const std::string& script, const std::vector<std::string>& env) {
    run_result r;
    r.status = run_headless(dir, script, env);
    r.stderr_text = read_file_text(dir + "/stderr.txt");
    return r;
}

bool read_png(const std::string& path, rgb_image& out) { return read_png_rgb(path, out.w, out.h, out.rgb); }

bool read_with_convert(const std::string& path, rgb_image& out) {
    // The converted copy stays beside the original, so a later names_in of that directory lists it
    // too.
    std::string png = path + ".converted.png";
    std::string log;
    if (run_command("convert '" + path + "' -depth 8 'png24:" + png + "'", log) != 0) return false;
    return read_png(png, out);
}

rgb_image crop(const rgb_image& img, int x, int y, int w, int h) {
    rgb_image c;
    c.w = w;
    c.h = h;
    c.rgb.resize((size_t)w * h * 3);
    // Copies row by row without checking bounds: the rectangle must lie within img, as find_in
    // makes sure before it crops.
    for (int r = 0; r < h; r++) memcpy(&c.rgb[(size_t)r * w * 3], img.at(x, y + r), (size_t)w * 3);
    return c;
}

bool same_pixels(const rgb_image& a, const rgb_image& b) { return a.w == b.w && a.h == b.h && a.rgb == b.rgb; }

bool find_in(const rgb_image& big, const rgb_image& small, int max_dx, int max_dy, int& ox, int& oy) {
    // Goes through the offsets row by row and stops at the first match, leaving it in ox and oy;
    // after a false return they hold no position.
    for (oy = 0; oy <= max_dy; oy++)
        for (ox = 0; ox <= max_dx; ox++) {
            if (ox + small.w > big.w || oy + small.h > big.h) continue;
            if (same_pixels(crop(big, ox, oy, small.w, small.h), small)) return true;
        }
    return false;
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}
