#include "support.h"

#include <png.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

int run_headless(const std::string& dir, const std::string& script, const std::vector<std::string>& env) {
    std::ofstream(dir + "/script.txt") << script;
    std::string cmd = "cd '" + dir + "' && env VELATONE_VIDEO=headless VELATONE_SCRIPT=script.txt";
    for (const std::string& e : env) cmd += " '" + e + "'";
    cmd += " '" VELATONE_BIN "' >stdout.txt 2>stderr.txt";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string read_file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool read_png_rgb(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGB;
    rgb.assign(PNG_IMAGE_SIZE(img), 0);
    bool ok = png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr) != 0;
    png_image_free(&img);
    w = ok ? int(img.width) : 0;
    h = ok ? int(img.height) : 0;
    return ok;
}

static const char alone_var[] = "VEL_TEST_ALONE";

bool is_alone_run(const std::string& test) {
    const char* v = std::getenv(alone_var);
    return v && test == v;
}

int run_test_alone(const std::string& test, std::string& out) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    std::string cmd =
        std::string("env ") + alone_var + "='" + test + "' '" + self + "' --gtest_filter='" + test + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t got;
    out.clear();
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Walks the RIFF chunks: fmt gives the rate, data the samples.
bool read_wav(const std::string& path, recording& out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || memcmp(d.data(), "RIFF", 4) || memcmp(d.data() + 8, "WAVE", 4)) return false;
    auto u32 = [&](size_t p) { return (uint32_t)d[p] | d[p + 1] << 8 | d[p + 2] << 16 | (uint32_t)d[p + 3] << 24; };
    size_t p = 12;
    bool have_fmt = false;
    while (p + 8 <= d.size()) {
        uint32_t size = u32(p + 4);
        size_t body = p + 8;
        if (!memcmp(&d[p], "fmt ", 4) && body + 16 <= d.size()) {
            int channels = d[body + 2] | d[body + 3] << 8;
            int bits = d[body + 14] | d[body + 15] << 8;
            if (channels != 1 || bits != 16) return false;
            out.rate = (int)u32(body + 4);
            have_fmt = true;
        } else if (!memcmp(&d[p], "data", 4)) {
            size_t n = std::min<size_t>(size, d.size() - body) / 2;
            out.samples.resize(n);
            for (size_t i = 0; i < n; i++) out.samples[i] = (int16_t)(d[body + 2 * i] | d[body + 2 * i + 1] << 8);
            return have_fmt;
        }
        p = body + size + (size & 1);
    }
    return false;
}

double tone_frequency(const recording& r, size_t from, size_t to) {
    double first = -1, last = -1;
    int count = 0;
    to = std::min(to, r.samples.size());
    for (size_t i = from + 1; i < to; i++) {
        int a = r.samples[i - 1], b = r.samples[i];
        if (a < 0 && b >= 0) {
            double t = (double)(i - 1) + (double)-a / (double)(b - a);
            if (first < 0) first = t;
            last = t;
            count++;
        }
    }
    if (count < 2) return 0.0;
    return (count - 1) * (double)r.rate / (last - first);
}
