#include "support.h"

#include <png.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    std::string cmd = std::string("env ") + alone_var + "='" + test + "' '" + self + "' --gtest_filter='" + test + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t got;
    out.clear();
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
